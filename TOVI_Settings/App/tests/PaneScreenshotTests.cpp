#include "TOVI_Settings/App/AdvancedView.h"
#include "TOVI_Settings/App/SchemasView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using Appearance = Theme::Appearance;

std::string suffix(Appearance appearance) { return appearance == Appearance::light ? "light" : "dark"; }

// Photographs a pane at the window's usual detail size.
void photograph(QWidget& pane, const std::string& name) {
    pane.resize(860, 680);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QApplication::processEvents();
    saveScreenshot(pane.grab().toImage(), name);
}

// Two enabled schemas (one of them the user's own, one without a file) over the
// schemas that can be enabled.
TEST(PaneScreenshotTests, Schemas) {
    ModelWorkspace workspace;
    writeFile(workspace.userDir() / "luna_pinyin.schema.yaml",
              "schema:\n  schema_id: luna_pinyin\n  name: 朙月拼音（自定）\n  author: 我\n");
    workspace.model().setEnabledSchemas({"luna_pinyin_simp", "luna_pinyin", "ghost"});
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        SchemasView view(workspace.model());
        photograph(view, "schemas-" + suffix(appearance));
    }
}

// The editor with a layer and the message of a failed check.
TEST(PaneScreenshotTests, Advanced) {
    ModelWorkspace workspace;
    workspace.installBundle();
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        AdvancedView view(workspace.model());
        view.show();
        view.editor()->setPlainText(QStringLiteral("patch:\n  menu/page_size: 7\n  schema_list:\n    - schema: nosuch\n"));
        QTest::mouseClick(view.saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !view.isValidating(); }));
        photograph(view, "advanced-" + suffix(appearance));
    }
}

} // namespace
} // namespace tovi::test
