#include "TOVI_Settings/App/Onboarding/OnboardingHost.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/App/Onboarding/OnboardingView.h"
#include "TOVI_Settings/App/Overview/ImportSheet.h"
#include "TOVI_Settings/App/Shared/AppState.h"
#include "TOVI_Settings/App/Shell/ProcessLaunchOptions.h"
#include "TOVI_Settings/App/Shell/RootView.h"
#include "TOVI_Settings/App/Shell/TOVISettingsApp.h"
#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"
#include "TOVI_Settings/App/ThemeImport/ThemeImportHost.h"
#include "TOVI_Settings/App/ThemeImport/ThemeImportSheet.h"
#include "TOVI_Settings/App/Usage/PrivacyBadge.h"
#include "TOVI_Settings/App/Usage/UsageStatsView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/tests/LayoutChecks.h"
#include "TOVI_Settings/Kit/tests/Waits.h"
#include "TOVI_Settings/Model/UserDefaults.h"
#include "TOVICore/Workspace/ThemePackage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTranslator>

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

// The window with a sheet or an alert over it, drawn where it stands.
QImage withDialog(QWidget& window, QWidget& dialog) {
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(dialog.mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), dialog.grab());
    return image;
}

// The window as the application builds it: the assistant done, or from its
// welcome page; links to themes received.
struct TourWindow {
    bool assistantDone;  // first: the assistant's host reads it when made
    AppState state{Pane::overview};
    QMainWindow window;
    RootView* root;
    OnboardingHost* host;
    ThemeImportHost themes;

    TourWindow(SettingsModel& model, bool done)
        : assistantDone(remember(done)),
          root(new RootView(model, state)),
          host(new OnboardingHost(model, state, LaunchOptions::processArguments(), root)),
          themes(model, root) {
        window.setCentralWidget(host);
    }
    static bool remember(bool done) {
        UserDefaults::standard().setBool(OnboardingHost::completedKey, done);
        return done;
    }
    ~TourWindow() { QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).remove(OnboardingHost::completedKey); }

    // The window at 1280 × 800, then at its minimum size, and that size's name.
    template <typename Visit>
    void atBothSizes(Visit visit) {
        for (const QSize size : {QSize(1280, 800), QSize(1, 1)}) {
            window.resize(size);
            QTest::qWait(50);
            visit(std::to_string(window.width()) + "x" + std::to_string(window.height()));
        }
    }
};

// The pictures of one appearance, each checked: in the window and in any
// sheet over it, the buttons of a row stand equally tall and no label is
// shorter than its text. A pane's own entrance (rows growing into place) may
// still run, on a loaded machine for a while: the picture is taken once the
// checks hold, or after three seconds with the faults reported.
struct Album {
    std::string suffix;
    std::vector<Picture> pictures;

    template <typename Grab>
    void add(const std::string& name, Grab grab, std::initializer_list<const QWidget*> shown) {
        const auto faults = [&] {
            QStringList found;
            for (const QWidget* widget : shown) found += unevenButtonRows(widget) + clippedLabels(widget);
            return found;
        };
        QElapsedTimer settling;
        settling.start();
        while (!faults().isEmpty() && settling.elapsed() < 3000) QTest::qWait(50);
        const QStringList found = faults();
        EXPECT_TRUE(found.isEmpty()) << name << " " << suffix << ": " << found.join(QStringLiteral("; ")).toStdString();
        const QImage image = grab();
        saveScreenshot(image, name + "-" + suffix);
        pictures.push_back({name, image});
    }
};

// A theme link to import.
std::string themeLink() {
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0xFFE8E8E8";
    for (const char* key : {"border_color", "preedit_back_color", "hilited_back_color"}) colors[key] = "0x00000000";
    colors["back_color"] = "0xFF1A1A1A";
    colors["candidate_text_color"] = "0xFFE8E8E8";
    colors["hilited_candidate_back_color"] = "0xFF3050A0";
    return ThemePackage("ocean", "海洋", std::string("小林"), colors, std::nullopt).url();
}

// A backup's manifest as the restore sheet shows it.
BackupManager::Manifest backupManifest() {
    BackupManager::Manifest manifest;
    manifest.created = std::chrono::system_clock::from_time_t(1'760'000'000);
    manifest.appVersion = "0.1.12";
    manifest.includesStats = true;
    manifest.files = {{"TOVI Backup/default.custom.yaml", "0"}, {"TOVI Backup/tovi/features.json", "0"},
                      {"TOVI Backup/custom_phrase.txt", "0"}, {"TOVI Backup/sync/luna_pinyin.userdb.txt", "0"}};
    return manifest;
}

// The sheets, alerts and popovers over the window at both sizes: the import
// sheet on another frontend's RIME folder and with no folder chosen, the
// restore sheet, the theme-import sheet, the theme-link alert and the usage
// pane's privacy note.
void photographSheets(TourWindow& tour, SettingsModel& model, const std::filesystem::path& rimeFolder, Album& album) {
    tour.state.setSelection(Pane::overview);
    tour.atBothSizes([&](const std::string& size) {
        const auto shoot = [&](const std::string& name, QWidget* dialog) {
            WAIT_TRUE(dialog->isVisible());
            QTest::qWait(300);  // the plan and the previews settle
            album.add("tour-" + name + "-" + size, [&] { return withDialog(tour.window, *dialog); }, {dialog});
        };
        QPointer<QDialog> sheet = new ImportSheet(model, rimeFolder, &tour.window);
        sheet->open();
        shoot("import-sheet", sheet);
        sheet->reject();
        delete sheet;

        sheet = new ImportSheet(model, std::filesystem::path(), &tour.window);
        sheet->open();
        shoot("import-sheet-none", sheet);
        sheet->reject();
        delete sheet;

        sheet = new RestoreConfirmation(backupManifest(), &tour.window);
        sheet->open();
        shoot("restore-sheet", sheet);
        sheet->reject();
        delete sheet;

        model.receiveThemeLink(themeLink());
        WAIT_TRUE(tour.themes.sheet());
        shoot("theme-import-sheet", tour.themes.sheet());
        model.cancelThemeImport();
        WAIT_TRUE(!tour.themes.sheet() || !tour.themes.sheet()->isVisible());

        model.receiveThemeLink("tovi-ime://theme?v=1&d=%%%");
        WAIT_TRUE(tour.themes.alert());
        shoot("theme-link-alert", tour.themes.alert());
        model.dismissThemeImportError();
        WAIT_TRUE(!tour.themes.alert() || !tour.themes.alert()->isVisible());

        tour.state.setSelection(Pane::stats);
        QTest::qWait(150);
        const QList<UsageStatsView*> usage = descendants<UsageStatsView>(&tour.window);
        ASSERT_EQ(usage.size(), 1);
        PrivacyBadge* badge = usage.front()->badge();
        badge->click();
        WAIT_TRUE(badge->popover());
        QStringList note;
        for (const QLabel* label : badge->popover()->findChildren<QLabel*>()) note << label->text();
        EXPECT_TRUE(note.contains(QStringLiteral("数据保存在 ~/.local/share/tovi/stats，只有你的账户能读写。")))
            << note.join(' ').toStdString();
        // Whole inside the window, whose badge sits near its top.
        EXPECT_TRUE(tour.window.geometry().contains(badge->popover()->geometry()))
            << size << " " << badge->popover()->geometry().x() << "," << badge->popover()->geometry().y();
        shoot("stats-privacy-note", badge->popover());
        badge->popover()->close();
        tour.state.setSelection(Pane::overview);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The first-run assistant's steps, each at both sizes.
void photographAssistant(SettingsModel& model, Album& album) {
    LaunchOptions::setArgumentsForTesting(QStringList{QStringLiteral("TOVI Settings")});
    TourWindow tour(model, false);
    tour.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour.window));
    OnboardingState& state = tour.host->state();
    for (int step = 0; step <= OnboardingView::lastStep; ++step) {
        state.setStep(static_cast<OnboardingView::Step>(step));
        QTest::qWait(900);  // the slide, the window's own size for the step, the step's entrance
        tour.atBothSizes([&](const std::string& size) {
            QTest::qWait(250);
            album.add("tour-onboarding-" + std::to_string(step) + "-" + size, [&] { return tour.window.grab().toImage(); },
                      {&tour.window});
        });
    }
    LaunchOptions::setArgumentsForTesting(std::nullopt);
}

// Every pane, the sheets and alerts over the window and the first-run
// assistant's steps at 1280 × 800 and at the window's minimum size, in both
// appearances: pictures into build/screenshots and one contact sheet per
// appearance; in every picture the buttons of a row stand equally tall and
// no label is shorter than its text.
TEST(WindowTourTests, EveryPaneSheetAndStepAtBothSizesInBothAppearances) {
    ModelWorkspace workspace;
    workspace.installBundle();
    SettingsModel& model = workspace.model();
    // A setup to import in IBus's folder, the workspace being another.
    const std::filesystem::path rimeFolder = workspace.home() / ".config/ibus/rime";
    writeFile(rimeFolder / "default.custom.yaml", "patch:\n  schema_list:\n    - schema: luna_pinyin\n");
    writeFile(rimeFolder / "custom_phrase.txt", "# Rime table\n托维\ttovi\t100\n");
    writeFile(rimeFolder / "luna_pinyin.custom.yaml", "patch:\n  menu/page_size: 7\n");
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        Album album{appearance == Appearance::light ? "light" : "dark", {}};
        {
            TourWindow tour(model, true);
            tour.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour.window));
            tour.atBothSizes([&](const std::string& size) {
                for (const Pane pane : Pane::allCases()) {
                    tour.state.setSelection(pane);
                    QTest::qWait(150);  // the pane's deferred refresh and layouts settle
                    album.add("tour-" + pane.id().toStdString() + "-" + size, [&] { return tour.window.grab().toImage(); },
                              {&tour.window});
                }
            });
            photographSheets(tour, model, rimeFolder, album);
        }
        photographAssistant(model, album);
        saveScreenshot(contactSheet(album.pictures), "tour-contact-sheet-" + album.suffix);
    }
}

// Qt's own folder chooser, as "手动添加应用…" opens it, speaks Chinese.
TEST(WindowTourTests, QtsFolderChooserSpeaksChinese) {
    ModelWorkspace workspace;
    std::filesystem::create_directories(workspace.home() / "Applications/Editor.app/Contents");
    QTranslator* translator = TOVISettingsApp::installQtTranslations();
    ASSERT_TRUE(translator);
    FilePanels::resetToDialogs();
    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        ForcedAppearance forced(appearance);
        TourWindow tour(workspace.model(), true);
        tour.state.setSelection(Pane::apps);
        tour.window.resize(1080, 720);
        tour.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour.window));
        auto* add = tour.window.findChild<QPushButton*>(QStringLiteral("addApp"));
        ASSERT_TRUE(add);
        QStringList buttons, labels;
        QTimer::singleShot(600, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser) {
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
                return;
            }
            for (const QAbstractButton* button : chooser->findChildren<QAbstractButton*>())
                if (!button->text().isEmpty()) buttons << button->text();
            for (const QLabel* label : chooser->findChildren<QLabel*>())
                if (!label->text().isEmpty()) labels << label->text();
            saveScreenshot(withDialog(tour.window, *chooser),
                           std::string("tour-folder-chooser-") + (appearance == Appearance::light ? "light" : "dark"));
            chooser->reject();
        });
        add->click();  // runs the chooser until the timer closes it
        EXPECT_TRUE(buttons.contains(QStringLiteral("添加"))) << buttons.join(' ').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(' ').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << labels.join(' ').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("目录："))) << labels.join(' ').toStdString();
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
} // namespace tovi::test
