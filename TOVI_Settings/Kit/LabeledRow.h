#pragma once

#include <QWidget>

namespace tovi {

// A form row of a label and its content: the label takes the remaining width,
// the content keeps its natural size at the trailing edge, 16 apart, both
// centred vertically.
class LabeledRow : public QWidget {
public:
    LabeledRow(QWidget* label, QWidget* content, QWidget* parent = nullptr);
    // A plain text label.
    LabeledRow(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QWidget* label() const { return label_; }
    QWidget* content() const { return content_; }

private:
    QWidget* label_;
    QWidget* content_;
};

} // namespace tovi
