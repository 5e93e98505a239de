#pragma once

#include <QToolButton>

namespace tovi {

// A pull-down menu button: its text on the left (shortened to fit), a down
// arrow on the right, the menu opening on press.
class PullDownButton : public QToolButton {
public:
    explicit PullDownButton(QWidget* parent = nullptr);

    // The natural size, within the maximum size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovi
