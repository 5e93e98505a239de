#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tovi {

class ThemeLabel;

// A row that offers one action: the title at medium weight over a one- or
// two-line description in the secondary caption, the action's control at the
// trailing edge.
class ActionRow : public QWidget {
public:
    ActionRow(const QString& title, const QString& description, QWidget* trailing, QWidget* parent = nullptr);

    ThemeLabel* title() const { return title_; }
    ThemeLabel* description() const { return description_; }
    QWidget* trailing() const { return trailing_; }
    // Puts a widget under the description (a checkbox of the action, say).
    void addDetail(QWidget* widget);

private:
    QVBoxLayout* text_;
    ThemeLabel* title_;
    ThemeLabel* description_;
    QWidget* trailing_;
};

} // namespace tovi
