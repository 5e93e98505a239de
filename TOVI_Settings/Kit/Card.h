#pragma once

#include <QPixmap>
#include <QWidget>

class QVBoxLayout;

namespace tovi {

// The rounded container rows are grouped in: its widgets stacked with no
// margin and no spacing on the card colour, a hairline border and a soft
// shadow below. The shadow lies outside the card, so the card paints it onto
// its parent (a container that paints nothing of its own where the shadow falls).
class Card : public QWidget {
public:
    explicit Card(QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    QVBoxLayout* stack() const { return stack_; }

    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the shadow may paint, in the parent's coordinates.
    QRect shadowBounds(const QRect& geometry) const;
    void paintShadow(QWidget* onto);
    void updateShadow(const QRect& geometry);

    QVBoxLayout* stack_;
    QPixmap shadow_;  // a small card's own shadow, drawn at the bounds' top left
};

} // namespace tovi
