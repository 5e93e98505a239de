#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FlowGrid.h"
#include "TOVI_Settings/Kit/WidthSwitch.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tovi;

TEST(FlowGrid, ColumnCount) {
    struct Case {
        int width, minimum, spacing, columns;
    };
    const Case cases[]{
        {0, 104, 8, 1}, {103, 104, 8, 1}, {215, 104, 8, 1}, {216, 104, 8, 2},
        {440, 104, 8, 4}, {600, 180, 12, 3}, {1000, 1000, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlowGrid::columnCount(c.width, c.minimum, c.spacing), c.columns) << c.width << " " << c.minimum;
}

TEST(FlowGrid, EqualColumnsAndRowsAsTallAsTheirTallestItem) {
    QWidget host;
    auto* grid = new FlowGrid(104, 8, &host);
    QList<QLabel*> items;
    for (int i = 0; i < 5; ++i) {
        auto* item = new QLabel(QStringLiteral("项 %1").arg(i));
        item->setFixedHeight(i == 1 ? 50 : 30);
        item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        grid->addWidget(item);
        items.append(item);
    }
    host.resize(344, grid->heightForWidth(344));  // three columns of 109
    host.show();
    QApplication::processEvents();

    EXPECT_EQ(items[0]->x(), 0);
    EXPECT_EQ(items[0]->width(), 109);
    EXPECT_EQ(items[2]->x(), 2 * (109 + 8));
    EXPECT_EQ(items[3]->geometry().topLeft(), QPoint(0, 50 + 8));
    EXPECT_EQ(grid->heightForWidth(344), 50 + 8 + 30);
    EXPECT_EQ(grid->heightForWidth(100), 5 * 30 + 20 + 4 * 8);
}

TEST(WidthSwitch, SideBySideWhileBothFitElseStacked) {
    auto* first = new QLabel(QStringLiteral("托维输入法"));
    auto* second = new QLabel(QStringLiteral("版本 1.0"));
    first->setFixedWidth(200);
    second->setFixedWidth(150);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* switcher = new WidthSwitch(first, second, 24);
    layout->addWidget(switcher);
    host.resize(400, 200);
    host.show();
    QApplication::processEvents();
    EXPECT_FALSE(switcher->isStacked());
    EXPECT_EQ(first->y(), second->y());
    EXPECT_GE(second->x() - (first->x() + first->width()), 24);

    host.resize(300, 200);
    QApplication::processEvents();
    EXPECT_TRUE(switcher->isStacked());
    EXPECT_GT(second->y(), first->y());
    EXPECT_EQ(first->x(), second->x());
}

TEST(ElidedLabel, KeepsTheWholeTextAndNeverWidensItsRow) {
    const QString path = QStringLiteral("/home/user/Library/Rime/一个很长的文件夹名字/another/long/folder");
    ElidedLabel label(path, Qt::ElideMiddle);
    EXPECT_EQ(label.text(), path);
    EXPECT_LT(label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(path) / 4);
    label.resize(120, label.sizeHint().height());
    label.show();
    QApplication::processEvents();
    EXPECT_EQ(label.text(), path);
}
