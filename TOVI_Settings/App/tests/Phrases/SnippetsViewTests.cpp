/*
 * Drives the snippets pane as a user would and checks both the widgets and the JSON file behind
 * it. A test fills a temporary workspace, builds the pane on that workspace's model, then clicks,
 * types or picks from the add menu. After each action it calls settle(), because redraws and
 * widget deletions arrive through the event queue, and only then looks widgets up and loads the
 * file again. Cards are found by category id and items by position, which keeps lookups clear when
 * names repeat.
 */
#include "TOVI_Settings/App/Phrases/SnippetsView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/SymbolButton.h"

#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/UUID.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tovi::test {
namespace {

// GoogleTest builds a new fixture for each test, so the tests share no workspace. The static
// helpers keep no state and search the widget tree on every call, so their results match the last
// settle().
class SnippetsViewTest : public ::testing::Test {
protected:
    // Has to name the same file that load() and save() reach through the model's paths. Tests mix
    // the two routes: they write with store() and then check the mode, inode or bytes here.
    std::filesystem::path file() const { return workspace.home() / "Rime" / "tovi" / "snippets.json"; }
    // Loads afresh on each call instead of asking the pane, so an expectation on the result is
    // about what was saved and not about what is on screen.
    Snippets stored() { return Snippets::load(workspace.model().paths()); }
    // Tests call this before shownPane(), so the pane is built from this data and no change has to
    // reach an open one.
    void store(const Snippets& snippets) { snippets.save(workspace.model().paths()); }

    // Showing and settling before the return matters: badges() picks labels by their laid-out
    // size, and mouse clicks need real positions.
    std::unique_ptr<SnippetsView> shownPane() {
        auto view = std::make_unique<SnippetsView>(workspace.model());
        view->resize(820, 1400);
        view->show();
        settle();
        return view;
    }

    // Lets the refresh of an edit run and replaced rows go.
    static void settle() {
        // One turn is not enough when handling an event queues another, such as a redraw that then
        // drops old rows. processEvents() leaves deleteLater() requests pending when called from
        // outside an event loop, so they are sent by hand. Without that, findChild() could still
        // return rows that are on their way out.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The category's card (named by its id).
    static QWidget* card(const QWidget& view, const std::string& id) {
        // Searches all descendants by object name and gives null when there is none. The deletion
        // test relies on that null; other callers use the result directly, so the category must be
        // on screen.
        return view.findChild<QWidget*>(QString::fromStdString(id));
    }
    static QStringList menuTexts(const SnippetsView& view) {
        QStringList texts;
        // A separator has no text of its own, so it is written as a dash. The expected lists can
        // then check its place between the presets and the custom entry.
        for (const QAction* action : view.addMenu()->actions()) texts << (action->isSeparator() ? "—" : action->text());
        return texts;
    }
    // Triggers the action without opening the menu, so no popup loop blocks the test.
    static void chooseInMenu(const SnippetsView& view, const QString& title) {
        for (QAction* action : view.addMenu()->actions())
            if (action->text() == title) return action->trigger();
        // FAIL() returns from this helper only. The test is marked as failed but carries on with
        // its next line.
        FAIL() << "no menu item " << title.toStdString();
    }
    // Matches the exact tooltip text, so rewording a tooltip in the pane means changing it here
    // too. Hidden buttons are found as well, and null comes back when nothing matches.
    static SymbolButton* button(const QWidget* row, const QString& tip) {
        for (SymbolButton* found : descendants<SymbolButton>(row))
            if (found->toolTip() == tip) return found;
        return nullptr;
    }
    // Collects the key labels in the order of the given snippets, not of the widgets. Pass the
    // order that is stored now: after a move, the old order would give "2", "1" for the first two.
    static QStringList badges(const SnippetsView& view, const Snippets& snippets) {
        QStringList texts;
        for (const auto& category : snippets.categories) {
            QWidget* found = card(view, category.id);
            // The badge is recognised only by its size of 18 by 18 pixels. Another label of that
            // size in a card would add an extra entry, and a resized badge would drop out of the
            // list.
            for (const QLabel* label : found->findChildren<QLabel*>())
                if (label->width() == 18 && label->height() == 18) texts << label->text();
        }
        return texts;
    }

    // The panes are locals of the test bodies, so they are destroyed before this workspace and the
    // model they were built on.
    ModelWorkspace workspace;
};

TEST_F(SnippetsViewTest, EmptyStateOffersFivePresetsAndTheMenuAllSeven) {
    auto view = shownPane();
    // Merely showing the pane must not create the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    QWidget* empty = view->findChild<QWidget*>("emptyState");
    ASSERT_TRUE(empty && empty->isVisibleTo(view.get()));
    QStringList presets;
    for (const QPushButton* preset : empty->findChildren<QPushButton*>("preset")) presets << preset->text();
    EXPECT_EQ(presets, (QStringList{"证件", "手机号", "地址", "邮箱", "银行卡"}));
    EXPECT_EQ(menuTexts(*view), (QStringList{"证件", "手机号", "地址", "邮箱", "银行卡", "公司信息", "常用回复", "—", "自定义分类…"}));

    QTest::mouseClick(empty->findChildren<QPushButton*>("preset").first(), Qt::LeftButton);
    settle();
    const Snippets snippets = stored();
    ASSERT_EQ(snippets.categories.size(), 1u);
    EXPECT_EQ(snippets.categories[0].name, "证件");
    // Its first item is a new row with the focus, stored once it holds text.
    EXPECT_EQ(snippets.categories[0].items, std::vector<std::string>{});
    const auto items = card(*view, snippets.categories[0].id)->findChildren<CommitTextField*>("item");
    ASSERT_EQ(items.size(), 1);
    // Asks the window for its own focus child, which is set even when the window is not the active
    // one. This test therefore needs no wait for activation.
    EXPECT_EQ(view->focusWidget(), items[0]);
    EXPECT_FALSE(empty->isVisibleTo(view.get()));
    EXPECT_EQ(badges(*view, snippets), QStringList{"1"});
    // A preset already used as a category name leaves the menu, here the first of the seven.
    EXPECT_EQ(menuTexts(*view), (QStringList{"手机号", "地址", "邮箱", "银行卡", "公司信息", "常用回复", "—", "自定义分类…"}));
    struct stat info {};
    stat(file().c_str(), &info);
    // Only the owner may read and write the file. As info starts zeroed, a failed stat() leaves
    // mode 0 and the check fails as well.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A category of the user's own: its name takes the focus, all selected.
    chooseInMenu(*view, "自定义分类…");
    settle();
    EXPECT_EQ(stored().categories.back().name, "新分类");
    EXPECT_EQ(stored().categories.back().items, std::vector<std::string>{});
    auto* name = card(*view, stored().categories.back().id)->findChild<CommitTextField*>("categoryName");
    EXPECT_EQ(view->focusWidget(), name);
    EXPECT_EQ(name->selectedText(), "新分类");
}

TEST_F(SnippetsViewTest, ElevenCategoriesTheirKeysAndMovingUp) {
    Snippets snippets;
    // Eleven is one more than the ten digit keys. Positions one to nine show their number, the
    // tenth shows 0 and the eleventh a dot.
    for (int i = 0; i < 11; ++i) snippets.categories.push_back({randomUUIDString(), "分类" + std::to_string(i), {"x"}});
    store(snippets);
    auto view = shownPane();
    EXPECT_EQ(badges(*view, snippets), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "·"}));
    const QString up = "上移（数字键顺序随之变化）";
    // The first card has the button too, but hidden, as nothing is above it. That is why
    // visibility is tested here and not a null result.
    EXPECT_FALSE(button(card(*view, snippets.categories[0].id), up)->isVisibleTo(view.get()));
    EXPECT_TRUE(button(card(*view, snippets.categories[1].id), up)->isVisibleTo(view.get()));

    QTest::mouseClick(button(card(*view, snippets.categories[1].id), up), Qt::LeftButton);
    settle();
    const Snippets moved = stored();
    EXPECT_EQ(moved.categories[0].id, snippets.categories[1].id);
    EXPECT_EQ(moved.categories[1].id, snippets.categories[0].id);
    // Badges belong to positions: the two categories swapped places, yet the cards read in the new
    // order still show 1 and 2.
    EXPECT_EQ(badges(*view, moved).mid(0, 2), (QStringList{"1", "2"}));
    // The cards follow the file's order.
    EXPECT_LT(card(*view, moved.categories[0].id)->mapTo(view.get(), QPoint()).y(),
              card(*view, moved.categories[1].id)->mapTo(view.get(), QPoint()).y());
    EXPECT_FALSE(button(card(*view, moved.categories[0].id), up)->isVisibleTo(view.get()));
}

TEST_F(SnippetsViewTest, EditsWorkByIdAndPosition) {
    const std::string a = randomUUIDString();
    const std::string b = randomUUIDString();
    // Both categories carry the same name, so an edit that looked its target up by name could hit
    // the wrong one.
    store({{{a, "同名", {"甲"}}, {b, "同名", {"乙", "丙"}}}});
    auto view = shownPane();

    // Renaming the second of two equal names into a preset name.
    auto* name = card(*view, b)->findChild<CommitTextField*>("categoryName");
    name->setText("邮箱");
    // setText() does not commit anything by itself. Emitting the signal stands in for the Return
    // key and needs no active window.
    emit name->returnPressed();
    settle();
    EXPECT_EQ(stored().categories[0].name, "同名");
    EXPECT_EQ(stored().categories[1].name, "邮箱");
    EXPECT_FALSE(menuTexts(*view).contains("邮箱"));

    // An item replaced and one deleted, by position.
    auto items = card(*view, b)->findChildren<CommitTextField*>("item");
    ASSERT_EQ(items.size(), 2);
    // The spaces around the text are meant to survive: only an entirely blank text is refused, and
    // the rest is stored untrimmed.
    items[1]->setText(" 丁 ");
    emit items[1]->returnPressed();
    settle();
    EXPECT_EQ(stored().categories[1].items, (std::vector<std::string>{"乙", " 丁 "}));
    // Emptied, an item is not stored blank: it keeps its text.
    items[0]->setText("  ");
    // This field was fetched before the previous edit, so using it again also relies on redraws
    // keeping the fields of unchanged rows.
    emit items[0]->returnPressed();
    settle();
    EXPECT_EQ(stored().categories[1].items, (std::vector<std::string>{"乙", " 丁 "}));
    EXPECT_EQ(items[0]->text(), "乙");
    // The delete button sits beside the field in the same row, so the search starts at the field's
    // parent. Starting at the card would find the first row's button every time.
    QTest::mouseClick(button(items[0]->parentWidget(), "删除这一条"), Qt::LeftButton);
    settle();
    EXPECT_EQ(stored().categories[1].items, std::vector<std::string>{" 丁 "});
    EXPECT_EQ(card(*view, b)->findChildren<CommitTextField*>("item").first()->text(), " 丁 ");

    // Deleting the only item leaves the category; "添加一条" brings one back.
    QTest::mouseClick(button(card(*view, a)->findChild<CommitTextField*>("item")->parentWidget(), "删除这一条"),
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(stored().categories[0].items.empty());
    EXPECT_TRUE(card(*view, a)->findChildren<CommitTextField*>("item").isEmpty());
    QTest::mouseClick(card(*view, a)->findChild<BorderlessButton*>("addItem"), Qt::LeftButton);
    settle();
    // The added row exists only in the pane until it holds text, so the stored list is still
    // empty.
    EXPECT_TRUE(stored().categories[0].items.empty());
    auto* added = card(*view, a)->findChild<CommitTextField*>("item");
    ASSERT_NE(added, nullptr);
    added->setText("戊");
    emit added->returnPressed();
    settle();
    EXPECT_EQ(stored().categories[0].items, std::vector<std::string>{"戊"});

    // A commit without change writes nothing.
    const auto before = inode(file());
    auto* unchanged = card(*view, a)->findChild<CommitTextField*>("categoryName");
    emit unchanged->returnPressed();
    settle();
    // Contents would be equal with or without a write, so the inode is compared: it shows whether
    // the file was swapped for a new one.
    EXPECT_EQ(inode(file()), before);

    // Deleting one of the equal names keeps the other.
    QTest::mouseClick(button(card(*view, a), "删除分类"), Qt::LeftButton);
    settle();
    ASSERT_EQ(stored().categories.size(), 1u);
    EXPECT_EQ(stored().categories[0].id, b);
    // Holds only because settle() has carried out the deferred deletion; until then the old card
    // could still be found by its id.
    EXPECT_EQ(card(*view, a), nullptr);
}

// "添加一条" from the keyboard: the new row takes the focus, so the next keys
// type into it; nothing blank is stored, and Return stores what was typed.
TEST_F(SnippetsViewTest, ANewItemTakesTheFocusAndIsStoredOnlyWithText) {
    const std::string id = randomUUIDString();
    store({{{id, "地址", {"北京"}}}});
    auto view = shownPane();
    view->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* add = card(*view, id)->findChild<BorderlessButton*>("addItem");
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Space);
    settle();
    auto items = card(*view, id)->findChildren<CommitTextField*>("item");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), items[1]);
    EXPECT_EQ(stored().categories[0].items, std::vector<std::string>{"北京"});

    // A space goes into the field; leaving it blank stores nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(items[1]->text(), " ");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_NE(QApplication::focusWidget(), items[1]);
    EXPECT_EQ(stored().categories[0].items, std::vector<std::string>{"北京"});
    // Leaving the field clears the typed space, but the row stays, ready to be used again.
    EXPECT_EQ(items[1]->text(), "");
    EXPECT_EQ(card(*view, id)->findChildren<CommitTextField*>("item").size(), 2);

    // Pressed again, the button goes to the same new row; typed text and Return store it there.
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Space);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), items[1]);
    // Still two rows: a blank new row is reused, so repeated presses do not pile up empty ones.
    EXPECT_EQ(card(*view, id)->findChildren<CommitTextField*>("item").size(), 2);
    QTest::keyClicks(items[1], "Shanghai");
    QTest::keyClick(items[1], Qt::Key_Return);
    settle();
    EXPECT_EQ(stored().categories[0].items, (std::vector<std::string>{"北京", "Shanghai"}));
    // Fetched again after the store, so the checks below look at the rows now in the card, whether
    // or not they are the same objects.
    items = card(*view, id)->findChildren<CommitTextField*>("item");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), items[1]);
    EXPECT_EQ(items[1]->text(), "Shanghai");

    // The new row's own button takes it away unstored.
    QTest::keyClick(add, Qt::Key_Space);
    settle();
    // Two stored items and the new blank one, which comes last at index 2.
    ASSERT_EQ(card(*view, id)->findChildren<CommitTextField*>("item").size(), 3);
    QTest::mouseClick(button(card(*view, id)->findChildren<CommitTextField*>("item")[2]->parentWidget(), "删除这一条"),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(card(*view, id)->findChildren<CommitTextField*>("item").size(), 2);
    EXPECT_EQ(stored().categories[0].items, (std::vector<std::string>{"北京", "Shanghai"}));
}

TEST_F(SnippetsViewTest, AFocusedFieldKeepsItsTextWhileAnotherEditRedraws) {
    const std::string id = randomUUIDString();
    const std::string other = randomUUIDString();
    store({{{id, "地址", {"北京"}}, {other, "常用回复", {"好的"}}}});
    auto view = shownPane();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* field = card(*view, id)->findChild<CommitTextField*>("item");
    field->setFocus();
    // Typed but not committed: the file keeps the old text while the field shows the new one.
    field->setText("上海市");
    // Another category deleted as an assistive tool presses the button, without the focus.
    button(card(*view, other), "删除分类")->click();
    settle();
    EXPECT_EQ(stored().categories.size(), 1u);
    EXPECT_EQ(stored().categories[0].items, std::vector<std::string>{"北京"});
    // Compares pointers: the redraw must keep this very field object. A rebuilt one with the
    // stored text would lose the typing, the cursor and the focus.
    EXPECT_EQ(card(*view, id)->findChild<CommitTextField*>("item"), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "上海市");
}

TEST_F(SnippetsViewTest, AFailedSaveShowsTheBannerAndTheFile) {
    const std::string id = randomUUIDString();
    store({{{id, "证件", {"x"}}}});
    auto view = shownPane();
    // Made after store() and the first display, which need a working folder. It is declared after
    // the view, so it is destroyed first.
    UnwritableFolder readOnly(file().parent_path());
    if (!readOnly.works()) GTEST_SKIP() << "no way to make a folder unwritable here";
    chooseInMenu(*view, "手机号");
    settle();
    ASSERT_TRUE(workspace.model().lastError().has_value());
    EXPECT_NE(workspace.model().lastError()->find("snippets.json"), std::string::npos) << *workspace.model().lastError();
    EXPECT_EQ(stored().categories.size(), 1u);
    EXPECT_NE(card(*view, id), nullptr);
    // The category that could not be saved must not linger on screen: the pane again shows just
    // the one that is in the file.
    EXPECT_EQ(view->findChildren<CommitTextField*>("categoryName").size(), 1);
}

// A file that doesn't decode shows no categories with a notice that names it,
// and after the first edit where its bytes were kept.
TEST_F(SnippetsViewTest, AnUnreadableFileIsNamedWithWhereItsBytesAreKept) {
    // The comma after the only category makes this invalid JSON, although the data around it looks
    // complete.
    const std::string damaged = "{\"categories\": [{\"id\": \"" + randomUUIDString() + "\", \"name\": \"证件\", \"items\": [\"x\"]},]}";
    writeFile(file(), damaged);
    auto view = shownPane();
    auto* notice = view->findChild<StatusLabel*>("unreadableFileNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(view.get()));
    EXPECT_EQ(notice->text().toStdString(),
              "snippets.json 无法读取（可能已损坏），这里显示的是默认内容。原文件在 " +
                  BaseDirectories::abbreviatingHome(file()) + "，第一次修改时它会改名保留在同一文件夹（以 .unreadable 结尾）。");
    EXPECT_TRUE(view->findChild<QWidget*>("emptyState")->isVisibleTo(view.get()));
    // Taken before the edit below, because that edit changes the notice. Each pass builds its own
    // pane after the appearance is forced, so the pane is created with it.
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        auto shown = shownPane();
        saveScreenshot(shown->grab(QRect(0, 0, 820, 420)).toImage(),
                       std::string("snippets-unreadable-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
    }

    chooseInMenu(*view, "手机号");
    settle();
    const auto kept = file().parent_path() / "snippets.json.unreadable";
    // The kept copy must match byte for byte, including the part that could not be parsed.
    EXPECT_EQ(readFile(kept), damaged);
    // The new file starts from the empty content that was shown, so it holds the added category
    // alone.
    EXPECT_EQ(stored().categories.size(), 1u);
    EXPECT_TRUE(notice->isVisibleTo(view.get()));
    EXPECT_EQ(notice->text().toStdString(),
              "snippets.json 曾无法读取，已换成新文件；原来的内容保留在 " + BaseDirectories::abbreviatingHome(kept) + "。");
}

// Expects nothing of the pane itself; it saves one image per appearance for people to look at.
TEST_F(SnippetsViewTest, Screenshots) {
    // Saved directly, so the first category can include an empty item, which an edit in the pane
    // would not store.
    store({{{randomUUIDString(), "证件", {"110101199001011234", ""}},
            {randomUUIDString(), "地址", {"北京市海淀区中关村大街 1 号"}},
            {randomUUIDString(), "常用回复", {"好的，收到。", "稍后回复你。"}}}});
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        auto view = shownPane();
        saveScreenshot(view->grab().toImage(), std::string("snippets-") + (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

} // namespace
} // namespace tovi::test
