/*
 * Drives the phrase and snippet panes of a RootView with simulated keys and saves three images for
 * each window size and appearance, twelve in all. The model is seeded once; each pass builds its
 * own AppState, window and RootView over it. Keys go to the focused controls, so the window has to
 * be active before the first one is sent, and the phrase table is reset at the end of a pass
 * because the model outlives the window.
 */
#include "TOVI_Settings/App/Phrases/PhrasesView.h"
#include "TOVI_Settings/App/Phrases/SnippetsView.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include "TOVICore/Support/UUID.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

// The phrase and snippet panes in the window while the keyboard works in them,
// at the window's first size and at its minimum, in both appearances: a phrase
// just added with Return (its row current, the focus back in the phrase field),
// then the focus in the table; a snippet's new row with the focus.
TEST(KeyboardScreenshotTests, PhrasesAndSnippets) {
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
    // Written to the workspace's files before any window exists, so both panes have content from
    // their first frame.
    Snippets{{{randomUUIDString(), "地址", {"北京市海淀区中关村大街 1 号"}},
              {randomUUIDString(), "常用回复", {"好的，收到。", "稍后回复你。"}}}}
        .save(model.paths());
    // A copy, not a reference: with the three phrases below it is the starting table that each
    // pass is reset to.
    CustomPhrases phrases = model.phrases();
    for (const auto& [text, code] : std::vector<std::pair<std::string, std::string>>{
             {"someone@example.com", "yx"}, {"138 0000 0000", "sj"}, {"此致敬礼", "cz"}})
        phrases.add({text, code});
    model.setPhrases(phrases);

    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        for (const QSize size : {QSize(1080, 720), QSize(900, 680)}) {
            const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "-" + suffix;
            AppState state(Pane::phrases);
            QMainWindow window;
            auto* root = new RootView(model, state);
            window.setCentralWidget(root);
            window.resize(size);
            window.show();
            window.activateWindow();
            // QApplication::focusWidget() is null while no window of the application is active,
            // which would fail the focus checks below.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

            auto* pane = dynamic_cast<PhrasesView*>(root->pane());
            ASSERT_NE(pane, nullptr);
            pane->textField()->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(pane->textField(), "TOVI");
            QTest::keyClick(pane->textField(), Qt::Key_Tab);
            QTest::keyClicks(pane->codeField(), "tw");
            QTest::keyClick(pane->codeField(), Qt::Key_Return);
            // Runs the event loop, so that focus changes and repaints are done before the grab.
            QTest::qWait(100);
            EXPECT_EQ(QApplication::focusWidget(), pane->textField());
            saveScreenshot(window.grab().toImage(), "phrases-added-" + name);
            pane->table()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(pane->table(), Qt::Key_Up);
            QTest::qWait(100);
            saveScreenshot(window.grab().toImage(), "phrases-table-focus-" + name);

            state.setSelection(Pane::snippets);
            QTest::qWait(100);
            // The pane is fetched again because the selection changed; the cast gives null if the
            // root still shows another kind of pane.
            auto* snippets = dynamic_cast<SnippetsView*>(root->pane());
            ASSERT_NE(snippets, nullptr);
            auto* add = snippets->findChild<BorderlessButton*>("addItem");
            add->setFocus(Qt::TabFocusReason);
            QTest::keyClick(add, Qt::Key_Space);
            QTest::qWait(100);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), "item");
            saveScreenshot(window.grab().toImage(), "snippets-new-item-" + name);
            // Takes "TOVI" out again; otherwise the next pass would begin with the phrase it is
            // about to add.
            model.setPhrases(phrases);
        }
    }
}

} // namespace
} // namespace tovi::test
