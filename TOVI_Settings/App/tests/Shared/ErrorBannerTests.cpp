#include "TOVI_Settings/App/Shared/ErrorBanner.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

class ErrorBannerTests : public ::testing::Test {
protected:
    ModelWorkspace workspace;
    SettingsModel& model = workspace.model();
};

// An error and what to do about it show whole (five lines); a longer one is
// cut, whole in the tooltip and for a screen reader.
TEST_F(ErrorBannerTests, ShowsFiveLinesAndCloses) {
    QWidget window;
    window.resize(1080, 720);
    ErrorBanner banner(model, &window);
    window.show();
    EXPECT_TRUE(banner.isHidden());
    model.setLastError("第一行\n第二行\n第三行\n第四行\n第五行");
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.shownText(), "第一行\n第二行\n第三行\n第四行\n第五行");
    model.setLastError("第一行\n第二行\n第三行\n第四行\n第五行\n第六行");
    EXPECT_EQ(banner.shownText(), "第一行\n第二行\n第三行\n第四行\n第五行…");
    QLabel* text = nullptr;
    for (QLabel* label : banner.findChildren<QLabel*>())
        if (!label->text().isEmpty()) text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name),
              "第一行\n第二行\n第三行\n第四行\n第五行\n第六行");
    EXPECT_EQ(banner.width(), ErrorBanner::maximumBannerWidth - 32);
    // It comes in from below the bottom edge.
    EXPECT_GT(banner.geometry().bottom(), window.height() - 1 - 16);
    WAIT_EQ(banner.presence(), 1.0);
    EXPECT_EQ(banner.geometry().bottom(), window.height() - 1 - 16);
    banner.closeButton()->click();
    EXPECT_FALSE(model.lastError());
    EXPECT_FALSE(banner.isHidden());
    WAIT_TRUE(banner.isHidden());
    EXPECT_EQ(banner.presence(), 0.0);
}

} // namespace
} // namespace tovi::test
