#pragma once

#include <QPushButton>

namespace tovi {

// The prominent button of a row: its text on an accent fill, dimmed while
// pressed or disabled.
class ProminentButton : public QPushButton {
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace tovi
