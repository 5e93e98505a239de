/*
 * Tests the phrases pane through its widgets, its model and the table files it writes. Two tests
 * check the static functions for titles and searching; the others build a PhrasesPane, a deployed
 * workspace with a shown PhrasesView, and send it keys, clicks, signals or menu actions. Results
 * are read from the rows of the list model, from SettingsModel (unsaved edits, notice, errors) and
 * from the files on disk. Files changed behind the model's back are noticed after a raised
 * revision, a table switch, a new pane or a save, and settle() lets the pane catch up before it is
 * checked.
 */
#include "TOVI_Settings/App/Phrases/PhraseListModel.h"
#include "TOVI_Settings/App/Phrases/PhrasesView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/tests/AccessibleTree.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

namespace fs = std::filesystem;
using Phrase = CustomPhrases::Phrase;

// The counterpart of PhrasesPane::texts for a table loaded from disk, so that file order can be
// compared with the order of the rows shown.
std::vector<std::string> texts(const CustomPhrases& table) {
    std::vector<std::string> texts;
    for (const Phrase& phrase : table.phrases) texts.push_back(phrase.text);
    return texts;
}

// The title begins with a label, then the file name in brackets, then the schema ids after a dot,
// joined by "、"; without ids the dot is left out too. "my_double" shows that the double label does
// not need the custom_phrase prefix, and "custom_phrase_mine" that a name without a label of its
// own stands for itself.
TEST(PhrasesViewTests, TableTitles) {
    const struct {
        PhraseTable table;
        const char* title;
    } cases[] = {
        {{"custom_phrase", {}}, "全拼（custom_phrase.txt）"},
        {{"custom_phrase", {"luna_pinyin", "pinyin_simp"}}, "全拼（custom_phrase.txt） · luna_pinyin、pinyin_simp"},
        {{"custom_phrase_double", {"double_pinyin_flypy"}}, "双拼（custom_phrase_double.txt） · double_pinyin_flypy"},
        {{"my_double", {}}, "双拼（my_double.txt）"},
        {{"custom_phrase_mine", {}}, "custom_phrase_mine（custom_phrase_mine.txt）"},
    };
    for (const auto& c : cases) EXPECT_EQ(PhrasesView::tableTitle(c.table), QString::fromUtf8(c.title)) << c.title;
}

// A row is shown if its text or its code contains the search, and an empty search shows every row.
// Only the search is lower-cased for the code: "YX" becomes "yx", which is found in the code "yx"
// but not in "YX".
TEST(PhrasesViewTests, SearchFilter) {
    const struct {
        const char* text;
        const char* code;
        const char* search;
        bool shown;
    } cases[] = {
        {"Email", "yx", "", true},
        {"Email", "yx", "MAIL", true},       // texts in any case
        {"邮箱", "yx", "YX", true},           // codes hold the lower-cased search
        {"邮箱", "YX", "YX", false},          // an upper-case code is never matched
        {"邮箱", "YX", "yx", false},
        {"邮箱", "yx", " yx", false},         // not trimmed
        {"邮 箱", "yx", " ", true},
        {"邮箱", "yx", "箱", true},
        {"邮箱", "yx", "q", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhrasesView::matches(Phrase(c.text, c.code), QString::fromUtf8(c.search)), c.shown)
            << c.text << " / " << c.code << " / " << c.search;
}

// The pane on a deployed workspace whose bundle runs the built tool.
struct PhrasesPane {
    // Declared before the view and so destroyed after it: the view works on this workspace's model
    // until its own end.
    ModelWorkspace workspace;
    std::unique_ptr<PhrasesView> view;

    // The deploy is awaited before the view is built, so the pane starts from a finished
    // deployment. It is shown at once because the tests click on it and ask whether its parts are
    // visible.
    PhrasesPane() {
        workspace.installBundle();
        await(model().deploy(false));
        view = std::make_unique<PhrasesView>(model());
        view->resize(860, 640);
        view->show();
    }
    // A test may put a lambda that captures its own locals into FilePanels::openFile, which is
    // global. Resetting it here also covers a test that an ASSERT ends early.
    ~PhrasesPane() { FilePanels::resetToDialogs(); }
    SettingsModel& model() { return workspace.model(); }
    // The file of the table chosen at the moment of the call. It changes when the table is
    // switched, so a test that still needs the old file keeps the path beforehand.
    fs::path tableFile() { return workspace.model().store().phraseTableURL(workspace.model().phraseTable()); }
    // Processing events at this level does not carry out deleteLater(), so the deferred deletions
    // are sent separately; without that, widgets the pane has replaced would still be around
    // during the checks.
    void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces both fields without key events, so characters that no key would type reach them as
    // well.
    void type(const QString& text, const QString& code) {
        view->textField()->setText(text);
        view->codeField()->setText(code);
    }
    // Goes through the button like a user: with input that leaves it disabled the click does
    // nothing and the fields stay filled.
    void add(const QString& text, const QString& code) {
        type(text, code);
        QTest::mouseClick(view->addButton(), Qt::LeftButton);
        settle();
    }
    // Only the rows that the search lets through, in the order shown, which need not be the whole
    // table.
    std::vector<std::string> texts() const {
        std::vector<std::string> texts;
        for (const Phrase& phrase : view->listModel()->phrases()) texts.push_back(phrase.text);
        return texts;
    }
    // Replaces the selection by whole rows, columns 0 to 2; an empty list clears it. The current
    // index stays where it was, so tests can tell the current row from the selected ones.
    void select(const std::vector<int>& rows) {
        QItemSelection selection;
        for (int row : rows) selection.select(view->listModel()->index(row, 0), view->listModel()->index(row, 2));
        view->table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
};

// Goes through which input can be added, by typing and by pasting, then an add with the mouse, a
// save with Ctrl+S and an add of a phrase that is already there.
TEST(PhrasesViewTests, AddingAndSavingWithTheKeyboard) {
    PhrasesPane pane;
    // `warned`: the line under the fields says why.
    const struct {
        // A std::string because one text holds a zero byte: three bytes, the zero and three more
        // make the length 7. A plain C string would end after the first character.
        std::string text;
        std::string code;
        // A missing or blank code and an empty text disable the button without a warning, since
        // the input is merely incomplete. A text of one space is accepted.
        bool addable;
        bool warned;
    } candidates[] = {
        {" ", "x", true, false},
        {"a", "  ", false, false},
        {"", "x", false, false},
        {"a\tb", "x", false, true},
        {"a", "x\ny", false, true},
        {"邮\u202E箱", "yx", false, true},
        {"邮箱", "y\u2066x", false, true},
        {std::string("邮\0箱", 7), "yx", false, true},
        {"邮箱\r", "yx", false, true},
        {"عربي", "yx", true, false},
        {"邮\uFEFF箱", "yx", false, true},  // (a leading one QString::fromUtf8 drops)
        {"邮\u200D箱", "yx", false, true},
        {"邮箱", "y\u200Bx", false, true},
        {"👨\u200D👩\u200D👧", "jt", true, false},
    };
    // The zero-width joiner is judged by its neighbours: between two Chinese characters it is
    // refused, within the family emoji it is needed and accepted. Right-to-left text as such is
    // accepted; only the invisible direction controls are refused.
    for (const auto& c : candidates) {
        // The length is passed along so that the text with the zero byte arrives whole.
        pane.type(QString::fromUtf8(c.text.data(), qsizetype(c.text.size())), QString::fromStdString(c.code));
        EXPECT_EQ(pane.view->addButton()->isEnabled(), c.addable) << "\"" << c.text << "\" \"" << c.code << "\"";
        // Asks whether the label would be visible within the pane, so the answer does not depend
        // on the state of the window.
        EXPECT_EQ(pane.view->unsafeWarning()->isVisibleTo(pane.view.get()), c.warned) << c.text << " " << c.code;
    }
    EXPECT_EQ(pane.view->unsafeWarning()->text(), "词条和编码不能含有控制字符或看不见的格式字符（换行、制表符、方向控制符、零宽字符等）");

    // Pasted: the same.
    pane.type("", "yx");
    QApplication::clipboard()->setText(QStringLiteral("签名\u202E"));
    // Some platforms do not let a test own the clipboard. If the text does not read back, the
    // paste checks are skipped instead of failing.
    if (QApplication::clipboard()->text() == QStringLiteral("签名\u202E")) {
        pane.view->textField()->paste();
        // The pasted character stays in the field: the pane refuses to add the text, it does not
        // quietly change it.
        EXPECT_EQ(pane.view->textField()->text(), QStringLiteral("签名\u202E"));
        EXPECT_FALSE(pane.view->addButton()->isEnabled());
        EXPECT_TRUE(pane.view->unsafeWarning()->isVisibleTo(pane.view.get()));
    }
    pane.type("", "");

    pane.view->window()->activateWindow();
    // Qt matches shortcuts only in the active window, and Ctrl+S is sent as a key below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    pane.type(QStringLiteral("邮箱"), QStringLiteral("YX"));
    QTest::mouseClick(pane.view->addButton(), Qt::LeftButton);
    pane.settle();
    EXPECT_TRUE(pane.view->textField()->text().isEmpty());
    EXPECT_TRUE(pane.view->codeField()->text().isEmpty());
    ASSERT_EQ(pane.texts(), std::vector<std::string>{"邮箱"});
    // A phrase added without a weight shows a dash in that column.
    EXPECT_EQ(pane.view->listModel()->data(pane.view->listModel()->index(0, PhraseListModel::weight)).toString(),
              QStringLiteral("—"));
    EXPECT_TRUE(pane.view->saveButton()->isEnabled());
    // Sent to the search field to show that saving does not need the focus on the save button.
    QTest::keyClick(pane.view->searchField(), Qt::Key_S, Qt::ControlModifier);
    pane.settle();
    EXPECT_FALSE(pane.model().phrasesDirty());
    EXPECT_FALSE(pane.view->saveButton()->isEnabled());
    // The code was typed as "YX" and is stored as "yx". The newlines on both sides pin the whole
    // line, so a weight column written for a phrase without a weight would fail the check.
    EXPECT_NE(readFile(pane.tableFile()).find("\n邮箱\tyx\n"), std::string::npos) << readFile(pane.tableFile());

    // The same phrase again appends nothing, empties the fields and still asks for a save.
    pane.add(QStringLiteral("邮箱"), QStringLiteral("yx"));
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"邮箱"});
    EXPECT_TRUE(pane.view->textField()->text().isEmpty());
    EXPECT_TRUE(pane.view->saveButton()->isEnabled());
}

// Return in the add row adds; Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab
// leave the table for the controls around it, the arrow keys move within it.
TEST(PhrasesViewTests, TheKeyboardAddsAndLeavesTheTable) {
    PhrasesPane pane;
    pane.view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    // Asked anew at each call, so a key always goes to the control that has the focus by then.
    // Without an active window there would be none.
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused(), static_cast<Qt::Key>(key), modifiers);
        pane.settle();
    };

    pane.view->textField()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(focused(), QStringLiteral("Mail"));
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), pane.view->codeField());
    QTest::keyClicks(focused(), QStringLiteral("YX"));
    press(Qt::Key_Return);
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"Mail"});
    // Typed as "YX" and lower-cased on adding.
    EXPECT_EQ(pane.model().phrases().phrases.at(0).code, "yx");
    EXPECT_TRUE(pane.view->textField()->text().isEmpty());
    EXPECT_TRUE(pane.view->codeField()->text().isEmpty());
    // Ready for the next one; the new row is the table's current one.
    EXPECT_EQ(focused(), pane.view->textField());
    EXPECT_EQ(pane.view->table()->currentIndex().row(), 0);
    for (const char* text : {"Phone", "Sign"}) {
        QTest::keyClicks(pane.view->textField(), QString::fromUtf8(text));
        // Set directly, so that the focus stays in the text field and the Return below is pressed
        // there: either field submits the row. The next round relies on the focus still being in
        // the text field.
        pane.view->codeField()->setText(QStringLiteral("sj"));
        press(Qt::Key_Return);  // in the text field
    }
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"Mail", "Phone", "Sign"}));
    // The row added last, at index 2, has become the current one.
    EXPECT_EQ(pane.view->table()->currentIndex().row(), 2);
    // Return with nothing valid adds nothing.
    press(Qt::Key_Return);
    EXPECT_EQ(pane.texts().size(), 3u);

    // Into the table after the search field, a row chosen with the arrow keys.
    pane.view->searchField()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), pane.view->table());
    // The last add left row 2 current, so there is a row above to move to, and moving selects
    // exactly one row.
    press(Qt::Key_Up);
    EXPECT_EQ(pane.view->selection().size(), 1);
    // Kept to show that the Tab keys leave the table without first moving from cell to cell, as a
    // QTableView can do with them.
    const QModelIndex current = pane.view->table()->currentIndex();
    // Qt reports Shift+Tab as Key_Backtab together with the Shift modifier. Forward leads to the
    // delete button and backward to the search field, with Ctrl or without.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QWidget* reached;
    } exits[] = {
        {Qt::Key_Tab, Qt::NoModifier, pane.view->deleteSelectedButton()},
        {Qt::Key_Backtab, Qt::ShiftModifier, pane.view->searchField()},
        {Qt::Key_Tab, Qt::ControlModifier, pane.view->deleteSelectedButton()},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, pane.view->searchField()},
    };
    // The focus is put back into the table each time, because the round before has just left it.
    for (const auto& exit : exits) {
        pane.view->table()->setFocus(Qt::TabFocusReason);
        press(exit.key, exit.modifiers);
        EXPECT_EQ(focused(), exit.reached) << QKeySequence(exit.key | exit.modifiers).toString().toStdString();
        EXPECT_EQ(pane.view->table()->currentIndex(), current);
    }
    // On to "保存", which saves.
    pane.view->deleteSelectedButton()->setFocus(Qt::TabFocusReason);
    // Both buttons can take part only because they are enabled: a row is still selected, and the
    // three added phrases are not saved yet. Tab passes over disabled controls.
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), pane.view->saveButton());
    press(Qt::Key_Space);
    EXPECT_FALSE(pane.model().phrasesDirty());
    EXPECT_NE(readFile(pane.tableFile()).find("\nSign\tsj\n"), std::string::npos) << readFile(pane.tableFile());
}

TEST(PhrasesViewTests, SearchingDeletingAndTheFooter) {
    PhrasesPane pane;
    EXPECT_FALSE(pane.view->deleteSelectedButton()->isEnabled());
    for (const char* text : {"甲", "乙", "丙", "丁"}) pane.add(QString::fromUtf8(text), QStringLiteral("x"));
    pane.view->searchField()->setText(QStringLiteral("乙"));
    pane.settle();
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"乙"});
    // The footer counts the whole table: the search shows one row, the footer still says 4.
    EXPECT_EQ(pane.view->footer()->text(),
              QStringLiteral("4 条 · ") + QString::fromStdString(pane.tableFile().string()));
    pane.view->searchField()->clear();
    pane.settle();

    // The context menu on an unselected row deletes that row; the selection stays.
    pane.select({0, 1});
    EXPECT_EQ(pane.view->selection().size(), 2);
    EXPECT_TRUE(pane.view->deleteSelectedButton()->isEnabled());
    // The argument is a row of the list as shown; row 3 is "丁", outside the selection of rows 0
    // and 1.
    pane.view->deleteFromContextMenu(3);
    pane.settle();
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_EQ(pane.view->selection().size(), 2);
    // The pane's own selection and that of the table view are checked separately, since removing a
    // row must leave both at two rows.
    EXPECT_EQ(pane.view->table()->selectionModel()->selectedRows().size(), 2);
    // On a selected row it deletes the selection.
    pane.view->deleteFromContextMenu(1);
    pane.settle();
    // Row 1 was selected together with row 0, so "甲" and "乙" go in one step.
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"丙"});

    pane.add(QStringLiteral("戊"), QStringLiteral("x"));
    // The rows are now "丙" and "戊"; row 1 is the one just added.
    pane.select({1});
    QTest::mouseClick(pane.view->deleteSelectedButton(), Qt::LeftButton);
    pane.settle();
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"丙"});
    EXPECT_TRUE(pane.view->selection().isEmpty());
    EXPECT_FALSE(pane.view->deleteSelectedButton()->isEnabled());
    // Deleting only changes the table in memory; the file waits for a save.
    EXPECT_TRUE(pane.model().phrasesDirty());

    // Delete in the table deletes the selection, as "删除所选" does.
    pane.view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    pane.add(QStringLiteral("己"), QStringLiteral("x"));
    pane.view->table()->setFocus(Qt::OtherFocusReason);
    // Row 0 is "丙", so "己" is what remains. The key acts on the selected rows, whatever row is
    // current.
    pane.select({0});
    QTest::keyClick(pane.view->table(), Qt::Key_Delete);
    pane.settle();
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"己"});
    EXPECT_TRUE(pane.view->selection().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.view->table())->text(QAccessible::Name), "短语列表");
}

// The table edited in a text editor while the pane is open: a save keeps
// what the editor wrote, and a pane opened again shows it.
TEST(PhrasesViewTests, WhatAnEditorWroteMeanwhileIsKept) {
    PhrasesPane pane;
    pane.view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    pane.add(QStringLiteral("甲"), QStringLiteral("a"));
    pane.add(QStringLiteral("乙"), QStringLiteral("b"));
    QTest::keyClick(pane.view->searchField(), Qt::Key_S, Qt::ControlModifier);
    pane.settle();
    pane.add(QStringLiteral("丙"), QStringLiteral("c"));  // not saved yet

    // Plays the editor on the file as last saved: it takes out "甲" and appends "外", which leaves
    // "乙" and "外" on disk while the pane still holds "甲", "乙" and the unsaved "丙". If "甲" had not
    // been saved, find() would return npos and replace() would throw.
    std::string edited = readFile(pane.tableFile());
    edited.replace(edited.find("甲\ta\n"), std::string("甲\ta\n").size(), "");
    writeFile(pane.tableFile(), edited + "外\two\n");
    QTest::keyClick(pane.view->searchField(), Qt::Key_S, Qt::ControlModifier);
    pane.settle();
    EXPECT_FALSE(pane.model().phrasesDirty());
    // The save merges both sides: the editor's removal of "甲" and its new "外" stand, and the
    // pane's own "丙" follows at the end. The pane shows the merged table, not the one it held
    // before.
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"乙", "外", "丙"}));
    EXPECT_EQ(texts(CustomPhrases::load(pane.tableFile())), (std::vector<std::string>{"乙", "外", "丙"}));

    // Without edits of its own the pane, opened again, reads the file again.
    writeFile(pane.tableFile(), readFile(pane.tableFile()) + "再\tzai\n");
    // The new view is built before the old one is destroyed, so for a moment both use the same
    // model. As the model has no unsaved edits, the file is read again and the row appended to it
    // appears.
    pane.view = std::make_unique<PhrasesView>(pane.model());
    pane.settle();
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"乙", "外", "丙", "再"}));
    EXPECT_FALSE(pane.model().phrasesDirty());
}

// A hand-written table keeps its comments, blank lines and the lines that are
// no rows where they stood through the pane's edits and saves, also when an
// editor changed the file before the save.
TEST(PhrasesViewTests, TheLinesOfAHandWrittenTableStayWhereTheyStood) {
    PhrasesPane pane;
    // Windows line ends, comments, blank lines and one line without a tab, around three real rows.
    // The expected contents further down have plain newlines, so a save also unifies the line
    // ends.
    writeFile(pane.tableFile(), "# Rime table\r\n# 我的短语\r\n\r\n# 邮箱\r\nmail\tyx\r\n# 电话\r\n手机\tsj\t3\r\n"
                                "不是词条\r\n\r\n# 签名\r\n签名\tqm\r\n");
    // The fixture's own view was built before this file was written, so a new one is needed to
    // read it.
    pane.view = std::make_unique<PhrasesView>(pane.model());
    pane.view->resize(860, 640);
    pane.view->show();
    pane.view->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view.get()));
    pane.settle();
    ASSERT_EQ(pane.texts(), (std::vector<std::string>{"mail", "手机", "签名"}));

    pane.view->table()->setFocus(Qt::OtherFocusReason);
    // Row 1 is the phone row. Only its own line leaves the file; the comment above it stays.
    pane.select({1});
    QTest::keyClick(pane.view->table(), Qt::Key_Delete);
    pane.add(QStringLiteral("托维"), QStringLiteral("tw"));
    QTest::keyClick(pane.view->searchField(), Qt::Key_S, Qt::ControlModifier);
    pane.settle();
    ASSERT_FALSE(pane.model().phrasesDirty());
    // The marker goes below the last comment, so that it stays one.
    EXPECT_EQ(readFile(pane.tableFile()), "# Rime table\n# 我的短语\n\n# 邮箱\nmail\tyx\n# 电话\n不是词条\n\n# 签名\n"
                                          "# no comment\n签名\tqm\n托维\ttw\n");

    // An editor adds a comment and a row while the pane holds an edit.
    pane.select({0});
    // Deletes "mail" in the pane only, so the file the editor works on below still has that row.
    QTest::keyClick(pane.view->table(), Qt::Key_Delete);
    pane.settle();
    std::string edited = readFile(pane.tableFile());
    // With a length of 0 replace() inserts: the two new lines go in front of the comment "# 签名"
    // and nothing is overwritten.
    edited.replace(edited.find("# 签名\n"), 0, "# 家\n家\tjia\n");
    writeFile(pane.tableFile(), edited);
    QTest::keyClick(pane.view->searchField(), Qt::Key_S, Qt::ControlModifier);
    pane.settle();
    EXPECT_FALSE(pane.model().phrasesDirty());
    // "mail" is gone because the pane deleted it, although the editor's file still had it. "家"
    // keeps the place the editor gave it, above "签名", instead of going to the end.
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"家", "签名", "托维"}));
    // The marker is still there just once: the second save finds it and does not write another.
    EXPECT_EQ(readFile(pane.tableFile()), "# Rime table\n# 我的短语\n\n# 邮箱\n# 电话\n不是词条\n\n# 家\n家\tjia\n# 签名\n"
                                          "# no comment\n签名\tqm\n托维\ttw\n");
}

TEST(PhrasesViewTests, ImportsFromAFileAndTheSquirrelFolder) {
    PhrasesPane pane;
    pane.add(QStringLiteral("托维"), QStringLiteral("tw"));
    const fs::path file = pane.workspace.home() / "more.txt";
    // Three rows, of which "托维" with "tw" is already in the pane, though not saved yet.
    writeFile(file, "输入法\tsrf\n托维\ttw\n你好\tnh\t5\n");
    QStringList asked;
    // Stands in for the file dialog: it records what the pane asks for and answers with the file
    // above. It captures locals by reference, so it must not outlive this test.
    FilePanels::openFile = [&](QWidget*, const QString& start, const QStringList& filters, const QString& prompt,
                               const QString& message) -> std::optional<QString> {
        asked << start << filters.join(u'|') << prompt << message;
        return QString::fromStdString(file.string());
    };
    // Counted before automatic deploys are resumed. The fixture's deploy has already run the tool,
    // so the check below looks for one run more, not for a fixed number.
    const int deploys = static_cast<int>(pane.workspace.toolRuns().size());
    pane.model().resumeAutoDeploy();
    pane.view->fileImportAction()->trigger();
    pane.settle();
    // No RIME folder of this machine to start in: the home folder.
    EXPECT_EQ(asked, (QStringList{QString::fromStdString(pane.workspace.home().string()),
                                  QStringLiteral("*.txt *.tsv"), QStringLiteral("导入"),
                                  QStringLiteral("选择 Rime 短语表（词条<Tab>编码<Tab>权重），重复的词条会自动跳过")}));
    ASSERT_TRUE(pane.view->notice()->isVisible());
    // Two new rows are counted as imported and the known "托维" as skipped.
    EXPECT_EQ(pane.view->noticeText()->text(), QStringLiteral("已导入 2 条，跳过 1 条重复或无效"));
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"托维", "输入法", "你好"}));
    bool copied = false;
    // An import leaves a copy named "phrases-…" in the backup folder; the loop looks for that
    // prefix among the other entries.
    for (const auto& entry : fs::directory_iterator(pane.model().paths().toviDir() / "backup"))
        copied |= entry.path().filename().string().starts_with("phrases-");
    EXPECT_TRUE(copied);
    ASSERT_TRUE(waitUntil([&] { return static_cast<int>(pane.workspace.toolRuns().size()) == deploys + 1; }));

    // Nothing new: no deploy follows.
    ASSERT_TRUE(waitUntil([&] { return !pane.model().hasPendingChanges(); }));
    // Taken only after the first import's changes are no longer pending, so that a late change
    // from that import is not blamed on the second one.
    const int changes = pane.model().changeCount();
    pane.view->fileImportAction()->trigger();
    pane.settle();
    // All three rows are in the table by now, so none is imported and no change is recorded.
    EXPECT_EQ(pane.view->noticeText()->text(), QStringLiteral("已导入 0 条，跳过 3 条重复或无效"));
    EXPECT_FALSE(pane.model().hasPendingChanges());
    EXPECT_EQ(pane.model().changeCount(), changes);
    // Keeps the import at the end of the test from starting another tool run.
    pane.model().pauseAutoDeploy();

    // The RIME folder item follows the file of the same name in the first RIME
    // folder of this machine (here IBus's), and names its frontend.
    EXPECT_FALSE(pane.view->squirrelImportAction()->isEnabled());
    // With no such file found the item is disabled and names no frontend.
    EXPECT_EQ(pane.view->squirrelImportAction()->text(), QStringLiteral("从其他 RIME 目录导入（合并）"));
    writeFile(pane.workspace.home() / ".config/ibus/rime" / pane.model().phraseTable().fileName(), "松鼠\tss\n");
    // The file was written past the model; raising the revision makes the pane look at the disk
    // again.
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    ASSERT_TRUE(pane.view->squirrelImportAction()->isEnabled());
    EXPECT_EQ(pane.view->squirrelImportAction()->text(), QStringLiteral("从 IBus 的 RIME 目录导入（合并）"));
    pane.view->squirrelImportAction()->trigger();
    pane.settle();
    EXPECT_EQ(pane.view->noticeText()->text(), QStringLiteral("已导入 1 条，跳过 0 条重复或无效"));
}

// A screen reader picks a table by selecting it in the picker's list.
TEST(PhrasesViewTests, AScreenReaderSwitchesTables) {
    PhrasesPane pane;
    writeFile(pane.model().paths().userDataDir / "custom_phrase_extra.txt", "别处\tbc\n");
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    QComboBox* picker = pane.view->tablePicker();
    // The items carry the table's name without ".txt" as their data, so a table is found whatever
    // its title or position.
    const int other = picker->findData(QStringLiteral("custom_phrase_extra"));
    ASSERT_GE(other, 0);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(picker)->child(0);
    ASSERT_TRUE(list && list->tableInterface());
    // Selects through the accessibility interface alone, with no click and no activated signal
    // from the test; the table has to change all the same.
    list->tableInterface()->selectRow(other);
    pane.settle();
    EXPECT_EQ(pane.model().phraseTable().name, "custom_phrase_extra");
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"别处"});
}

TEST(PhrasesViewTests, SwitchingTablesSavesPendingEditsFirst) {
    PhrasesPane pane;
    writeFile(pane.model().paths().userDataDir / "custom_phrase_extra.txt", "别处\tbc\n");
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    QComboBox* picker = pane.view->tablePicker();
    ASSERT_GE(picker->count(), 2);
    // Both are kept now because phraseTable() and tableFile() follow the chosen table, and the old
    // ones are still needed after the switch.
    const PhraseTable first = pane.model().phraseTable();
    const fs::path firstFile = pane.tableFile();
    const int other = picker->findData(QStringLiteral("custom_phrase_extra"));
    ASSERT_GE(other, 0);
    EXPECT_EQ(picker->currentData().toString(), QString::fromStdString(first.name));

    pane.add(QStringLiteral("托维"), QStringLiteral("tw"));
    // A leftover message, to show that a successful switch clears it.
    pane.model().setPhraseNotice("旧的");
    // Emitting the signal does not move the picker itself, so the index checked below proves that
    // the pane follows the model.
    emit picker->activated(other);
    pane.settle();
    EXPECT_EQ(pane.model().phraseTable().name, "custom_phrase_extra");
    // The unsaved phrase was written to the table being left, not to the one switched to.
    EXPECT_NE(readFile(firstFile).find("托维\ttw"), std::string::npos);
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"别处"});
    EXPECT_FALSE(pane.view->notice()->isVisible());
    EXPECT_EQ(picker->currentIndex(), other);

    // A save that fails keeps the table, its edits and the notice.
    pane.add(QStringLiteral("新词"), QStringLiteral("xc"));
    pane.model().setPhraseNotice("留着");
    const fs::path extraFile = pane.tableFile();
    // A folder in the file's place makes the save fail, and with it the switch that depends on the
    // save.
    fs::remove(extraFile);
    fs::create_directories(extraFile);  // a folder where the table belongs
    emit picker->activated(picker->findData(QString::fromStdString(first.name)));
    pane.settle();
    EXPECT_EQ(pane.model().phraseTable().name, "custom_phrase_extra");
    EXPECT_EQ(picker->currentIndex(), picker->findData(QStringLiteral("custom_phrase_extra")));
    // Nothing is lost by the failed save: the edits are still marked unsaved, both rows are shown
    // and the error is kept in the model.
    EXPECT_TRUE(pane.model().phrasesDirty());
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"别处", "新词"}));
    EXPECT_EQ(pane.model().phraseNotice(), "留着");
    EXPECT_TRUE(pane.model().lastError());
    // The failed save has not removed the folder to make room for its file.
    EXPECT_TRUE(fs::is_directory(extraFile));
}

TEST(PhrasesViewTests, ARightClickOnAnUnselectedRowLeavesTheSelection) {
    PhrasesPane pane;
    for (const char* text : {"甲", "乙", "丙", "丁"}) pane.add(QString::fromUtf8(text), QStringLiteral("x"));
    pane.select({0, 1});
    const auto rightClick = [&](int row) {
        // The centre of the row's first cell, in coordinates of the viewport, which is the widget
        // that gets the mouse events.
        const QPoint point = pane.view->table()->visualRect(pane.view->listModel()->index(row, 0)).center();
        QWidget* viewport = pane.view->table()->viewport();
        // The press and release, then the menu event the platform makes of them.
        QTest::mouseClick(viewport, Qt::RightButton, {}, point);
        // QTest sends only the mouse events and the platform's menu event does not follow by
        // itself. The press has to come first, because it is the press that could change the
        // selection.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &menuEvent);
        pane.settle();
        QMenu* menu = pane.view->contextMenu();
        EXPECT_TRUE(menu && menu->isVisible());
        return menu;
    };
    // Returns nothing, as ASSERT_TRUE requires. The lambda above returns the menu and therefore
    // has to use EXPECT; a null menu is caught here.
    const auto remove = [&](QMenu* menu) {
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "删除");
        menu->actions()[0]->trigger();
        menu->close();
        pane.settle();
    };

    QMenu* menu = rightClick(3);
    // Checked while the menu is open: neither the press nor the menu has moved the selection to
    // row 3.
    EXPECT_EQ(pane.view->table()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(pane.view->selection().size(), 2);
    remove(menu);
    EXPECT_EQ(pane.texts(), (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_EQ(pane.view->selection().size(), 2);
    EXPECT_EQ(pane.view->table()->selectionModel()->selectedRows().size(), 2);

    // On a selected row: the whole selection.
    remove(rightClick(1));
    EXPECT_EQ(pane.texts(), std::vector<std::string>{"丙"});
    EXPECT_TRUE(pane.model().phrasesDirty());
}

// The Menu key and Shift+F10 open the context menu on the current row, its
// first item active; the open menu and its item are in the accessibility tree,
// as the pane's child, and the item deletes through its action.
TEST(PhrasesViewTests, TheContextMenuOpensFromTheKeyboardIntoTheAccessibilityTree) {
    PhrasesPane pane;
    for (const char* text : {"甲", "乙", "丙"}) pane.add(QString::fromUtf8(text), QStringLiteral("x"));
    QTableView* table = pane.view->table();
    table->setFocus();
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
        // The rows left after the case, counted from the one before: the Menu key on row 1 removes
        // "乙", then Shift+F10 on row 0 removes "甲", and "丙" remains.
        std::vector<std::string> left;
    } cases[] = {
        {"the Menu key", Qt::Key_Menu, Qt::NoModifier, 1, {"甲", "丙"}},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, 0, {"丙"}},
    };
    for (const auto& c : cases) {
        table->setCurrentIndex(pane.view->listModel()->index(c.row, 0));
        // Setting the current index can select its row too, so the selection is cleared: the menu
        // has to work from the current row alone.
        pane.select({});
        QTest::keyClick(table, c.key, c.modifiers);
        QMenu* menu = pane.view->contextMenu();
        ASSERT_TRUE(menu && menu->isVisible()) << c.name;
        EXPECT_EQ(menu->activeAction(), menu->actions().value(0)) << c.name;
        // Searched from the application's root, as assistive software would reach it, and found by
        // role and name, not through the menu pointer.
        QAccessibleInterface* item = findAccessible(accessibleApplication(), [](QAccessibleInterface* candidate) {
            return candidate->role() == QAccessible::MenuItem && candidate->text(QAccessible::Name) == "删除";
        });
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->parent()->object(), menu) << c.name;
        QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(pane.view.get());
        // The menu joins the pane's accessible children as the last one while it is open.
        EXPECT_EQ(owner->child(owner->childCount() - 1)->object(), menu) << c.name;
        // Deletes through the accessible press action, without a mouse or key event.
        actOn(item, QAccessibleActionInterface::pressAction());
        menu->close();
        pane.settle();
        EXPECT_EQ(pane.texts(), c.left) << c.name;
    }
    // A key that opens nothing elsewhere opens nothing here either.
    QTest::keyClick(table, Qt::Key_F10);
    // The pane may return no menu at all or one that is closed; both are fine here.
    EXPECT_FALSE(pane.view->contextMenu() && pane.view->contextMenu()->isVisible());
}

// A table in GBK, as older tables often are.
const std::string gbkTable = "\xc4\xe3\xba\xc3\tnh\n\xca\xc0\xbd\xe7\tsj\n\xd4\xe7\xc9\xcf\xba\xc3\tzsh\n";

TEST(PhrasesViewTests, AnUnreadableTableIsNamedInTheNoticeAndKept) {
    PhrasesPane pane;
    writeFile(pane.tableFile(), gbkTable);
    writeFile(pane.model().paths().userDataDir / "custom_phrase_extra.txt", "别处\tbc\n");
    pane.model().setRevision(pane.model().revision() + 1);
    pane.settle();
    QComboBox* picker = pane.view->tablePicker();
    const int first = picker->currentIndex();
    // The fixture's view had loaded this table before the bytes were written. Going to another
    // table and back makes the pane read the file, and the switch away must not show a notice yet.
    emit picker->activated(picker->findData(QStringLiteral("custom_phrase_extra")));
    pane.settle();
    EXPECT_FALSE(pane.view->notice()->isVisible());
    emit picker->activated(first);
    pane.settle();

    // The kept copy lies beside the table, its name being the whole file name with ".unreadable"
    // appended.
    const fs::path kept = pane.tableFile().string() + ".unreadable";
    ASSERT_TRUE(pane.view->notice()->isVisible());
    EXPECT_EQ(pane.view->noticeText()->text(),
              QString::fromStdString(pane.tableFile().filename().string() +
                                     " 不是 UTF-8 编码（可能是 GBK），无法读取，这里从空表开始；原内容已保留在 " +
                                     kept.string()));
    // Compares which Theme entry the label uses, not a shade, so the check holds in either
    // appearance.
    EXPECT_EQ(pane.view->noticeText()->color(), &Theme::warning);
    EXPECT_TRUE(pane.texts().empty());
    EXPECT_EQ(readFile(kept), gbkTable);
    // Read and write for the owner and nothing for anyone else; the mask leaves out special bits
    // such as set-user-ID.
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Saving over it leaves the bytes kept; an import's notice is a success again.
    pane.add(QStringLiteral("托维"), QStringLiteral("tw"));
    QTest::mouseClick(pane.view->saveButton(), Qt::LeftButton);
    pane.settle();
    // The unreadable content does not block a save, because the pane has started from an empty
    // table.
    EXPECT_EQ(pane.model().lastError(), std::nullopt);
    EXPECT_EQ(readFile(kept), gbkTable);
    EXPECT_TRUE(pane.view->notice()->isVisible());
    writeFile(pane.workspace.home() / "more.txt", "你好\tnh\n");
    // Imports through the model directly, without the pane's file dialog; the notice has to change
    // its colour along with its text.
    pane.model().importPhrases(pane.workspace.home() / "more.txt");
    pane.settle();
    EXPECT_EQ(pane.view->noticeText()->text(), QStringLiteral("已导入 1 条，跳过 0 条重复或无效"));
    EXPECT_EQ(pane.view->noticeText()->color(), &Theme::success);
}

TEST(PhrasesViewTests, Screenshots) {
    PhrasesPane pane;
    // Written after the view was built, so the model has to load the table again below before the
    // notice can appear in the images.
    writeFile(pane.tableFile(), gbkTable);
    pane.model().setPhraseTable(pane.model().phraseTable());
    pane.model().loadPhrases();
    // The same view is used for both images, so the second one also shows that an open pane takes
    // on a changed appearance.
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        pane.settle();
        pane.view->resize(860, 640);
        // Gives the changed appearance and size time to be painted before the grab.
        QTest::qWait(50);
        saveScreenshot(pane.view->grab().toImage(), std::string("phrases-unreadable-") +
                                                       (appearance == Theme::Appearance::light ? "light" : "dark"));
    }
}

} // namespace
} // namespace tovi::test
