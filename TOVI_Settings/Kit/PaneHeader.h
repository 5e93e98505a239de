#pragma once

#include <QWidget>

namespace tovi {

class ThemeLabel;

// The header at the top of a pane: a dark tile with the pane's symbol, the
// title and the subtitle, which wraps onto as many lines as it needs. Plain, so
// a form section it starts gets no card.
class PaneHeader : public QWidget {
public:
    PaneHeader(const QString& title, const QString& subtitle, const QString& symbol, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QString symbol() const { return symbol_; }

private:
    ThemeLabel* title_;
    ThemeLabel* subtitle_;
    QString symbol_;
};

} // namespace tovi
