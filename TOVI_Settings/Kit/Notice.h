#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace tovi {

class StatusLabel;

// A short notice as a row of a pane: an information symbol beside a text that
// wraps, both in the secondary colour, and, where the notice offers one, a
// button at the trailing edge. Follows the appearance.
class Notice : public QWidget {
public:
    explicit Notice(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The button after the text, made on the first call; its clicks are the caller's.
    QPushButton* button(const QString& title);
    QPushButton* button() const { return button_; }

private:
    QHBoxLayout* layout_;
    StatusLabel* label_;
    QPushButton* button_ = nullptr;
};

} // namespace tovi
