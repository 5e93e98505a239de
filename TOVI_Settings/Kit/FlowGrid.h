#pragma once

#include <QLayout>
#include <QList>

namespace tovi {

// A grid of equal columns that fills the width: as many columns of at least
// the minimum width as fit with the spacing between them, at least one.
// Items fill their cell's width; each row is as tall as its tallest item.
class FlowGrid : public QLayout {
public:
    FlowGrid(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~FlowGrid() override;

    static int columnCount(int width, int minimumColumnWidth, int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    int minimumColumnWidth_;
    int spacing_;
    QList<QLayoutItem*> items_;
};

} // namespace tovi
