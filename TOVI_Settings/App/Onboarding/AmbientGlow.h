#pragma once

#include <QWidget>

namespace tovi {

// The assistant's background: two large, faint colour discs, blue to the
// upper left of the centre and green to the lower right, soft at their edges.
// Passes every mouse event through.
class AmbientGlow : public QWidget {
public:
    explicit AmbientGlow(QWidget* parent = nullptr);

    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 1;
};

} // namespace tovi
