#pragma once

#include <QWidget>

class QBoxLayout;

namespace tovi {

// Two views side by side, at least `gap` apart, while both preferred widths
// fit; stacked, the first above the second, when they don't.
class WidthSwitch : public QWidget {
public:
    WidthSwitch(QWidget* first, QWidget* second, int gap, QWidget* parent = nullptr);

    bool isStacked() const;
    // Narrow enough to stack: the wider of the two minimums.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    QWidget* first_;
    QWidget* second_;
    int gap_;
    QBoxLayout* layout_;
};

} // namespace tovi
