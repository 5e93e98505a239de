#pragma once

#include "TOVI_Settings/Kit/PaneColumn.h"

#include <QList>

class QVBoxLayout;

namespace tovi {

// Marks a row whose section stays out of the card look (the "isPlain" property).
void setPlain(QWidget* row, bool plain = true);
bool isPlain(const QWidget* row);

// A pane's form: a scrolling pane column whose sections stand 22 apart, each a
// header, a body and a footer 8 apart (only the parts shown). The body of a
// section whose first row is plain is its rows as they are, 8 apart; any other
// body is one card holding the rows padded 16 × 11, with a divider inset 16
// between two rows. Headers are secondary subheadline text in their own case,
// footers secondary captions, both padded 4 on either side.
class CardForm : public PaneColumn {
public:
    explicit CardForm(QWidget* parent = nullptr);

    // The section's widget. Empty texts leave their part out.
    QWidget* addSection(const QString& header, const QList<QWidget*>& rows, const QString& footer = {});
    // Header and footer given as widgets (nullptr leaves the part out); they
    // take the header's and the footer's font and colour unless they set their own.
    QWidget* addSection(QWidget* header, const QList<QWidget*>& rows, QWidget* footer);
    // Lays out header, rows and footer in a widget without a layout, for a
    // section that is a widget type of its own; addSection(section) places it.
    static void makeSection(QWidget* section, QWidget* header, const QList<QWidget*>& rows, QWidget* footer);
    // With texts for header and footer, as addSection takes them.
    static void makeSection(QWidget* section, const QString& header, const QList<QWidget*>& rows,
                            const QString& footer = {});
    void addSection(QWidget* section);
    // Replaces the rows of a section made here, keeping its header and footer;
    // the old rows are deleted later, so one of them may be the caller. A row
    // given again is moved into the new body (carded rows only: plain rows of
    // the old body are deleted).
    static void setRows(QWidget* section, const QList<QWidget*>& rows);

private:
    // The widgets the body adds to the section.
    static QList<QWidget*> addBody(QWidget* section, int index, const QList<QWidget*>& rows);

    QVBoxLayout* sections_;
};

} // namespace tovi
