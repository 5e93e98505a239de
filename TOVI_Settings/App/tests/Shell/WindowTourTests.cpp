#include "TOVI_Settings/App/Shell/AppState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/tests/LayoutChecks.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include <QMainWindow>
#include <QPainter>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace tovi::test {
namespace {

using Appearance = Theme::Appearance;

struct Picture {
    std::string name;
    QImage image;
};

// The pictures of one appearance side by side, each with its name below.
QImage contactSheet(const std::vector<Picture>& pictures) {
    constexpr int columns = 6, width = 320, caption = 18, gap = 12;
    int cell = 0;
    for (const Picture& picture : pictures)
        cell = std::max(cell, picture.image.height() * width / std::max(1, picture.image.width()));
    const int rows = int(pictures.size() + columns - 1) / columns;
    QImage sheet(gap + columns * (width + gap), gap + rows * (cell + caption + gap), QImage::Format_RGB32);
    sheet.fill(Theme::isDark() ? QColor(12, 12, 13) : QColor(220, 220, 218));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Theme::text());
    painter.setFont(Theme::font(TextStyle::caption));
    for (size_t k = 0; k < pictures.size(); ++k) {
        const int x = gap + int(k % columns) * (width + gap), y = gap + int(k / columns) * (cell + caption + gap);
        const QImage scaled = pictures[k].image.scaledToWidth(width, Qt::SmoothTransformation);
        painter.drawImage(x, y, scaled);
        painter.drawText(QRect(x, y + scaled.height() + 2, width, caption - 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(pictures[k].name));
    }
    return sheet;
}

// The window as the application builds it, the assistant done.
struct TourWindow {
    AppState state{Pane::overview};
    QMainWindow window;
    RootView* root;

    explicit TourWindow(SettingsModel& model) {
        UserDefaults::standard().setBool(OnboardingHost::completedKey, true);
        root = new RootView(model, state);
        window.setCentralWidget(new OnboardingHost(model, state, root));
    }
    ~TourWindow() { QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).remove(OnboardingHost::completedKey); }
};

// Every pane at 1280 × 800 and at the window's minimum size, in both
// appearances: pictures into build/screenshots and one contact sheet per
// appearance; in every pane, at both sizes, the buttons of a row stand
// equally tall and no label is shorter than its text.
TEST(WindowTourTests, EveryPaneAtBothSizesInBothAppearances) {
    ModelWorkspace workspace;
    workspace.installBundle();
    SettingsModel& model = workspace.model();
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Appearance::light ? "light" : "dark";
        std::vector<Picture> pictures;
        TourWindow tour(model);
        tour.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour.window));
        for (const QSize size : {QSize(1280, 800), QSize(1, 1)}) {
            tour.window.resize(size);
            const QSize shown = tour.window.size();
            const std::string sizeName = std::to_string(shown.width()) + "x" + std::to_string(shown.height());
            for (const Pane pane : Pane::allCases()) {
                tour.state.setSelection(pane);
                QTest::qWait(150);  // the pane's deferred refresh and layouts settle
                const std::string name = "tour-" + pane.id().toStdString() + "-" + sizeName;
                const QImage image = tour.window.grab().toImage();
                saveScreenshot(image, name + "-" + suffix);
                pictures.push_back({name, image});
                EXPECT_EQ(unevenButtonRows(&tour.window), QStringList()) << name << " " << suffix;
                EXPECT_EQ(clippedLabels(&tour.window), QStringList()) << name << " " << suffix;
            }
        }
        saveScreenshot(contactSheet(pictures), "tour-contact-sheet-" + suffix);
    }
}

} // namespace
} // namespace tovi::test
