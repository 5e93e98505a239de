#pragma once

#include <QAbstractButton>

namespace tovi {

// An on/off switch: a capsule track, the accent colour when on, with a white knob.
class Switch : public QAbstractButton {
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace tovi
