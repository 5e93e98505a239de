#pragma once

#include <QWidget>

class QScrollArea;

namespace tovi {

// The column a pane's content sits in, on the canvas colour. From the width W
// offered to it the content gets exactly the width w = max(320, min(760, W − 72))
// at a leading inset s = max(28, (W − w) / 2), with 24 above and below; below
// W = 348 it runs past the trailing edge. A scrolling column scrolls vertically
// only; a fixed one pins the content to its top-leading corner.
class PaneColumn : public QWidget {
public:
    PaneColumn(bool scrolls, QWidget* content, QWidget* parent = nullptr);

    static int columnWidth(int offered);
    static int leadingInset(int offered);

    bool scrolls() const { return scrollArea_ != nullptr; }
    QWidget* content() const { return content_; }
    // The frameless scroll area of a scrolling column; nullptr otherwise.
    QScrollArea* scrollArea() const { return scrollArea_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* content_;
    QScrollArea* scrollArea_ = nullptr;
};

} // namespace tovi
