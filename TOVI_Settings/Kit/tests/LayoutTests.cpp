/*
 * Checks the sizes and positions that the kit's layout widgets and labels report or give their
 * children. The FlowGrid and WidthSwitch geometry tests put labels in a host, show it and run the
 * event loop before reading positions, because Qt applies pending layout work through events.
 * Hosts and labels shown as windows live on the stack, so they are gone before the test listener
 * looks for leftover windows. The last test compares sizes with those of a plain QLabel instead of
 * fixed numbers, so it doesn't depend on the installed fonts.
 */
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FlowGrid.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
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
    // A further column counts only when its minimum width and the gap before it both fit: two
    // columns of 104 with a gap of 8 need 216, so 215 still gives one. Width 0 must give one
    // column, not none.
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
        // Item 1 is the tall one, so the first row must be 50 high while the second stays at 30.
        item->setFixedHeight(i == 1 ? 50 : 30);
        // Ignored keeps the text's own width out of the layout, so the widths checked below don't
        // vary with the font.
        item->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        grid->addWidget(item);
        items.append(item);
    }
    // Two gaps of 8 leave 328 for three columns, which is 109 each, rounded down.
    host.resize(344, grid->heightForWidth(344));  // three columns of 109
    host.show();
    QApplication::processEvents();

    EXPECT_EQ(items[0]->x(), 0);
    EXPECT_EQ(items[0]->width(), 109);
    EXPECT_EQ(items[2]->x(), 2 * (109 + 8));
    EXPECT_EQ(items[3]->geometry().topLeft(), QPoint(0, 50 + 8));
    EXPECT_EQ(grid->heightForWidth(344), 50 + 8 + 30);
    // At 100 a single column remains: four items of 30, one of 50 and four gaps of 8, 202 in all.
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
    // Side by side the pair needs 200 + 24 + 150 = 374, so it fits in 400 but not in the 300 set
    // later.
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
    // Eliding may change only what is painted: text() must still return the full path at a width
    // of 120.
    EXPECT_EQ(label.text(), path);
}

// A theme label's sizes are remembered across labels, and are always the ones
// a plain label of the same text, font, frame and limits would give.
TEST(ThemeLabel, SizesAsAPlainLabelsAfterEveryChange) {
    struct Case {
        QString text;
        bool wraps;
        QMargins margins;
        int margin, indent, minimumWidth;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::PlainText;
    };
    const Case cases[]{
        {QStringLiteral("导入 RIME 配置"), false, {}, 0, -1, 0, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("一键导入鼠须管等 RIME 目录的方案、词库、全拼 / 双拼自定义短语与词频（只读，短语自动合并）。"), true, {}, 0,
         -1, 0, Qt::AlignLeft | Qt::AlignVCenter},
        {QStringLiteral("librime 1.8.5 · luna_pinyin_simp"), true, {25, 2, 9, 3}, 4, 6, 0, Qt::AlignCenter},
        {QStringLiteral("短"), false, {}, 0, -1, 90, Qt::AlignRight | Qt::AlignTop},
        {QStringLiteral("<b>导入</b> 鼠须管的 <a href=\"https://rime.im\">RIME 目录</a>，短语自动合并"), true, {}, 0, -1, 0,
         Qt::AlignLeft | Qt::AlignVCenter, Qt::RichText},
    };
    const QFont fonts[]{Theme::font(TextStyle::body), Theme::font(TextStyle::title2, QFont::DemiBold)};
    // Takes a QLabel reference, and these setters aren't virtual, so a theme label must notice
    // each change without overriding them.
    const auto configure = [](QLabel& label, const Case& c, const QFont& font) {
        label.setTextFormat(c.format);
        label.setText(c.text);
        label.setFont(font);
        label.setWordWrap(c.wraps);
        label.setContentsMargins(c.margins);
        label.setMargin(c.margin);
        label.setIndent(c.indent);
        label.setMinimumWidth(c.minimumWidth);
        label.setAlignment(c.alignment);
    };
    const auto expectSame = [](const QLabel& themed, const QLabel& plain, const QString& what) {
        EXPECT_EQ(themed.sizeHint(), plain.sizeHint()) << what.toStdString();
        EXPECT_EQ(themed.minimumSizeHint(), plain.minimumSizeHint()) << what.toStdString();
        // The narrowest width also covers a label without room for text: the third case's margins
        // take 25 + 9 + 2 × 4 = 42 of the 40.
        for (const int width : {40, 120, 400})
            EXPECT_EQ(themed.heightForWidth(width), plain.heightForWidth(width)) << what.toStdString() << " " << width;
    };
    ThemeLabel reused({}, fonts[0], &Theme::text);  // one label through every change
    for (int round = 0; round < 2; ++round)        // the second round answers from what was remembered
        for (const Case& c : cases)
            for (const QFont& font : fonts) {
                ThemeLabel themed({}, font, &Theme::text);
                QLabel plain;
                configure(themed, c, font);
                configure(reused, c, font);
                configure(plain, c, font);
                expectSame(themed, plain, c.text);
                expectSame(reused, plain, c.text);
            }
}
