#pragma once

#include "TOVI_Settings/App/Shared/Pane.h"

#include <QListView>

class QStandardItemModel;

namespace tovi {

class AppState;

// The window's sidebar: the brand header, then the panes under their section
// titles in the order of Pane::sections(). Only pane rows can be selected; the
// selection follows the app state both ways, and the arrow keys step over the
// brand and the section titles.
class Sidebar : public QListView {
public:
    explicit Sidebar(AppState& state, QWidget* parent = nullptr);

    enum Role { paneRole = Qt::UserRole + 1, kindRole };
    enum class Kind { brand, section, pane };

    QStandardItemModel* items() const { return items_; }
    // The row showing the pane.
    int row(Pane pane) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSelection();
    bool isPaneRow(int row) const;
    // Whether no row reaches into two of the region's rectangles.
    bool eachRowInOnePart(const QRegion& region) const;

    AppState& state_;
    QStandardItemModel* items_;
};

} // namespace tovi
