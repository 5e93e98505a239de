#pragma once

#include <QPushButton>

namespace tovi {

// The prominent button of a row: its text on an accent fill, dimmed while
// pressed or disabled. A large one (a page's main button) is 34 high, at
// least 88 wide, in semibold body text.
class ProminentButton : public QPushButton {
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setLarge(bool large);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool large_ = false;
};

} // namespace tovi
