/*
 * Tests the section layout of CardForm on real, shown widgets: when rows get a card and dividers,
 * the exact spacing in pixels, the painted colours, and which rows survive a replacement. Each
 * test adds its sections first and then calls showForm, because positions and heights mean
 * something only once the layout has run. Colours are read from grabbed images, and deletions are
 * observed through QPointer after deferred deletes have been delivered.
 */
#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// The texts are numbered from 1, so labels(3) gives 第 1 行 to 第 3 行, and a later test finds rows by
// them. The labels have no parent until a section takes them.
QList<QWidget*> labels(int count) {
    QList<QWidget*> rows;
    for (int i = 0; i < count; ++i) rows.append(new QLabel(QStringLiteral("第 %1 行").arg(i + 1)));
    return rows;
}

QList<QWidget*> dividers(QWidget* section) {
    return section->findChildren<QWidget*>(QStringLiteral("cardDivider"));
}

void showForm(CardForm& form) {
    form.resize(700, 900);
    form.show();
    QApplication::processEvents();
}

} // namespace

TEST(CardForm, RowsInACardWithDividersBetween) {
    CardForm form;
    QWidget* one = form.addSection(QString(), labels(1));
    const QList<QWidget*> rows = labels(3);
    QWidget* three = form.addSection(QString(), rows);
    showForm(form);

    EXPECT_EQ(test::descendants<Card>(one).size(), 1);
    EXPECT_TRUE(dividers(one).isEmpty());
    const QList<QWidget*> between = dividers(three);
    // Three rows give two dividers; the assertion stops the test here because between.first() is
    // used further down.
    ASSERT_EQ(between.size(), 2);
    // Each divider lies between two rows; none follows the last.
    for (QWidget* divider : between) {
        EXPECT_EQ(divider->height(), 1);
        EXPECT_GT(divider->mapTo(three, QPoint()).y(), rows.first()->mapTo(three, QPoint()).y());
        EXPECT_LT(divider->mapTo(three, QPoint()).y(), rows.last()->mapTo(three, QPoint()).y());
    }
    // Rows are padded 16 × 11 inside the card; the divider line starts 16 in.
    auto* card = test::descendant<Card>(three);
    EXPECT_EQ(rows.first()->mapTo(card, QPoint()), QPoint(16, 11));
    EXPECT_EQ(rows.first()->width(), card->width() - 32);
    const QImage image = card->grab().toImage();
    // Compares the divider's line with the one three pixels above it, which still lies in the
    // upper row's 11 pixels of padding and so shows plain card colour. Column 10 is left of the
    // inset at 16, column 30 right of it.
    const int y = between.first()->mapTo(card, QPoint()).y();
    EXPECT_EQ(image.pixelColor(10, y), image.pixelColor(10, y - 3));  // card colour before the inset
    EXPECT_NE(image.pixelColor(30, y), image.pixelColor(30, y - 3));  // the hairline after it
}

TEST(CardForm, TheFirstRowDecidesPlain) {
    CardForm form;
    auto* header = new PaneHeader(QStringLiteral("外观"), QStringLiteral("候选面板的颜色与字体。"),
                                  QStringLiteral("paintpalette"));
    QList<QWidget*> headed = labels(2);
    headed.prepend(header);
    QWidget* headerSection = form.addSection(QString(), headed);

    QList<QWidget*> secondPlain = labels(2);
    // Only the second row is plain here, and the section still gets a card with one divider
    // between its two rows.
    setPlain(secondPlain[1]);
    QWidget* carded = form.addSection(QString(), secondPlain);
    showForm(form);

    EXPECT_TRUE(isPlain(header));
    EXPECT_TRUE(test::descendants<Card>(headerSection).isEmpty());
    // Without a card, rows are direct children of the section, so their y values below share one
    // coordinate system.
    EXPECT_EQ(headed[1]->parentWidget(), headerSection);
    // Plain rows stand 8 apart.
    EXPECT_EQ(headed[1]->y() - (header->y() + header->height()), 8);
    EXPECT_EQ(test::descendants<Card>(carded).size(), 1);
    EXPECT_EQ(dividers(carded).size(), 1);
}

TEST(CardForm, PartsAndSpacing) {
    CardForm form;
    QWidget* bodyOnly = form.addSection(QString(), labels(1), QString());
    QWidget* full = form.addSection(QStringLiteral("Fuzzy Pinyin"), labels(1), QStringLiteral("脚注"));
    QWidget* empty = form.addSection(QStringLiteral("空的"), {});
    showForm(form);

    // Empty header and footer strings add no layout items, and the one label found is the row
    // itself.
    EXPECT_EQ(bodyOnly->layout()->count(), 1);
    EXPECT_EQ(bodyOnly->findChildren<QLabel*>().size(), 1);
    ASSERT_EQ(full->layout()->count(), 3);
    auto* header = full->layout()->itemAt(0)->widget()->findChild<QLabel*>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), QStringLiteral("Fuzzy Pinyin"));  // keeps its case
    EXPECT_EQ(header->font().pixelSize(), 11);
    EXPECT_EQ(header->font().weight(), QFont::DemiBold);
    EXPECT_EQ(header->mapTo(full, QPoint()).x(), 4);
    auto* footer = full->layout()->itemAt(2)->widget()->findChild<QLabel*>();
    EXPECT_EQ(footer->font().pixelSize(), 10);
    EXPECT_TRUE(test::sameRgb(footer->palette().color(QPalette::WindowText), Theme::secondaryText()));
    // Header, card and footer 8 apart; sections 22 apart.
    auto* card = test::descendant<Card>(full);
    const QWidget* headerPart = full->layout()->itemAt(0)->widget();
    EXPECT_EQ(card->y() - (headerPart->y() + headerPart->height()), 8);
    const QWidget* bodyCard = test::descendant<Card>(bodyOnly);
    // The two edges belong to different parents, so both are mapped to the content widget before
    // subtracting. bodyOnly has no footer, so its card's bottom edge is where the gap starts.
    EXPECT_EQ(full->mapTo(form.content(), QPoint()).y() -
                  (bodyCard->mapTo(form.content(), QPoint()).y() + bodyCard->height()),
              22);
    // A non-plain section without rows is a card of no height.
    auto* emptyCard = test::descendant<Card>(empty);
    ASSERT_TRUE(emptyCard);
    EXPECT_EQ(emptyCard->height(), 0);
}

TEST(CardForm, CardsDrawTheirColoursAndShadow) {
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        // Forced before the form is built, so it is created and painted under that appearance.
        test::ForcedAppearance forced(appearance);
        CardForm form;
        QWidget* section = form.addSection(QString(), labels(1));
        showForm(form);
        auto* card = test::descendant<Card>(section);
        const QImage image = form.grab().toImage();
        // Six pixels in lies within the 16 pixels of row padding, clear of any text.
        const QPoint inside = card->mapTo(&form, QPoint(6, card->height() / 2));
        EXPECT_TRUE(test::sameRgb(image.pixelColor(inside), Theme::card()));
        // The shadow darkens the canvas just below the card, and fades out.
        const QPoint below = card->mapTo(&form, QPoint(card->width() / 2, card->height() + 2));
        const QPoint far = card->mapTo(&form, QPoint(card->width() / 2, card->height() + 12));
        EXPECT_LT(image.pixelColor(below).lightness(), image.pixelColor(far).lightness());
        EXPECT_TRUE(test::sameRgb(image.pixelColor(far), Theme::canvas()));
    }
}

TEST(CardForm, SetRowsReplacesTheBodyKeepingHeaderAndFooter) {
    CardForm form;
    const QList<QWidget*> old = labels(2);
    QWidget* section = form.addSection(QStringLiteral("已启用"), old, QStringLiteral("拖动以排序"));
    showForm(form);
    // Turns null once the old row is destroyed, which tells deletion from mere hiding.
    QPointer<QWidget> firstOld = old.first();

    QList<QWidget*> plain = labels(1);
    setPlain(plain.first());
    form.setRows(section, plain);
    QApplication::processEvents();
    // Deferred deletes are not delivered by processEvents here, so they are sent by hand before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstOld.isNull());
    EXPECT_TRUE(test::descendants<Card>(section).isEmpty());
    EXPECT_EQ(plain.first()->parentWidget(), section);

    const QList<QWidget*> carded = labels(3);
    form.setRows(section, carded);
    QApplication::processEvents();
    // Flushed again so that findChildren can't meet the replaced 第 1 行 label next to the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dividers(section).size(), 2);
    // Header above the new card, footer below it.
    QStringList texts;
    for (QLabel* label : section->findChildren<QLabel*>())
        if (label->isVisible()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("已启用")));
    EXPECT_TRUE(texts.contains(QStringLiteral("拖动以排序")));
    // Gives a label's top edge in section coordinates, so that texts inside and outside the card
    // can be compared, or -1 when none matches.
    const auto top = [section](const QString& text) {
        for (QLabel* label : section->findChildren<QLabel*>())
            if (label->text() == text) return label->mapTo(section, QPoint()).y();
        return -1;
    };
    EXPECT_LT(top(QStringLiteral("已启用")), top(QStringLiteral("第 1 行")));
    EXPECT_GT(top(QStringLiteral("拖动以排序")), top(QStringLiteral("第 3 行")));
}

TEST(CardForm, ASectionOfItsOwnTypeKeepsARowGivenAgain) {
    CardForm form;
    auto* section = new QWidget;
    const QList<QWidget*> rows = labels(2);
    CardForm::makeSection(section, new QLabel(QStringLiteral("已添加")), rows, nullptr);
    form.addSection(section);
    showForm(form);
    EXPECT_EQ(test::descendants<Card>(section).size(), 1);

    QPointer<QWidget> kept = rows[1];
    QPointer<QWidget> dropped = rows[0];
    // The second old row is passed in again along with a new one: it must outlive the removal of
    // the old card that held it, while the row left out is deleted.
    CardForm::setRows(section, {kept, labels(1).first()});
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dropped.isNull());
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(test::descendants<Card>(section).size(), 1);
    EXPECT_EQ(dividers(section).size(), 1);
}
