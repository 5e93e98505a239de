#pragma once

#include <QLabel>

namespace tovi {

// One line of plain text cut to the label's width with "…" where the mode
// says. text() stays the whole text; the label asks for no more width than
// a few characters, so long paths and addresses never widen a row.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    // Remembered through LabelMetrics, as the size hint: layouts ask many
    // times, and each answer would lay the text out anew.
    int lineHeight() const;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

} // namespace tovi
