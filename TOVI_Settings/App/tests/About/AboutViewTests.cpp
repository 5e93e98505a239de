/*
 * Checks what the About pane shows for a given build and what its links open. Text checks build
 * the pane from a handwritten build record, so version, release kind and date are set by the test;
 * the link test needs a pane over a workspace, because the bare one has no licence or notices
 * link. Opening is observed by taking over the desktop's handling of file addresses for the length
 * of the test. Address choice is also tested by itself, against a temporary data directory.
 */
#include "TOVI_Settings/App/About/AboutView.h"
#include "TOVI_Settings/App/Shared/BuildInfo.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace tovi::test {
namespace {

class TimeZone {
public:
    // The member is initialised before the constructor body runs, so TZ already holds the new zone
    // when tzset() rereads it.
    explicit TimeZone(const char* zone) : env_("TZ", zone) { ::tzset(); }
    ~TimeZone() { ::tzset(); }

private:
    ScopedEnv env_;
};

TEST(AboutTests, BuildDate) {
    struct Case {
        const char* zone;
        std::optional<std::string> text;
        QString shown;
    };
    // The time is converted to the local zone and cut to minutes: 06:07:08Z becomes 14:07 in
    // Shanghai, eight hours ahead, and 14:07:08+08:00 becomes 06:07 in UTC. Text without a time,
    // with fractional seconds or without seconds counts as unrecorded, just like an empty or
    // absent date.
    const std::vector<Case> cases{
        {"Asia/Shanghai", "2026-03-05T06:07:08Z", "2026年3月5日 14:07"},
        {"UTC", "2026-03-05T06:07:08Z", "2026年3月5日 06:07"},
        {"UTC", "2026-03-05T14:07:08+08:00", "2026年3月5日 06:07"},
        {"UTC", "2026-03-05", "未记录"},
        {"UTC", "2026-03-05T06:07:08.5Z", "未记录"},
        {"UTC", "2026-03-05T06:07Z", "未记录"},
        {"UTC", "", "未记录"},
        {"UTC", std::nullopt, "未记录"},
    };
    for (const auto& c : cases) {
        // The zone has to be in place before the pane is built and its date is formatted.
        TimeZone zone(c.zone);
        AboutView about(AboutView::Build{AppVersion("1.2.0"), false, c.text});
        EXPECT_EQ(about.buildDateText(), c.shown) << c.zone << " " << c.text.value_or("none");
    }
}

TEST(AboutTests, BuildNumberAndBadge) {
    AboutView development(AboutView::Build{AppVersion("1.2.0", 12345), false, std::nullopt});
    EXPECT_EQ(development.buildNumberText(), "12345");
    EXPECT_TRUE(development.showsDevelopmentBadge());
    AboutView distribution(AboutView::Build{AppVersion("1.2.0"), true, std::nullopt});
    EXPECT_EQ(distribution.buildNumberText(), "");
    EXPECT_FALSE(distribution.showsDevelopmentBadge());
    // Digits are not grouped, so no separators appear even in a seven-digit number.
    EXPECT_EQ(AboutView::formattedBuildNumber(1234567), "1234567");
}

TEST(AboutTests, AddressDisplayForms) {
    // The scheme and a trailing slash are dropped for display; the path stays.
    EXPECT_EQ(AboutView::displayForm("https://example.org/tovi/"), "example.org/tovi");
    EXPECT_EQ(AboutView::displayForm("https://example.org"), "example.org");
}

TEST(AboutTests, TheBuildCarriesItsBuildDate) {
    // Ties the date compiled into the build to the format the pane parses; a build script writing
    // another form would fail here.
    EXPECT_TRUE(AboutView::parseBuildDate(std::string(BuildInfo::buildDate)));
}

// Records the files the pane asks the desktop to open.
class OpenedFiles : public QObject {
    Q_OBJECT

public:
    // Qt calls the handler by the slot's name, so the string must match the slot below and the
    // class needs its Q_OBJECT. The destructor unregisters while the object is still alive.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(AboutTests, TheLicenceAndTheNoticesOpenTheShippedFiles) {
    ModelWorkspace workspace;
    AboutView about(workspace.model());
    about.resize(900, 900);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    ASSERT_TRUE(about.licenseLink());
    ASSERT_TRUE(about.noticesLink());
    EXPECT_TRUE(about.licenseLink()->text().contains(">GPL-3.0-or-later</a>"));
    EXPECT_TRUE(about.noticesLink()->text().contains(">第三方声明</a>"));

    // Registered before the first click, so that the files reach this object and not a desktop
    // application.
    OpenedFiles opened;
    QTest::mouseClick(about.licenseLink(), Qt::LeftButton);
    QTest::mouseClick(about.noticesLink(), Qt::LeftButton);
    // Stops here on a wrong count, since the entries are indexed next.
    ASSERT_EQ(opened.urls.size(), 2);
    const std::string license = readFile(opened.urls[0].toLocalFile().toStdString());
    EXPECT_NE(license.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(license.find("Version 3, 29 June 2007"), std::string::npos);
    const std::string notices = readFile(opened.urls[1].toLocalFile().toStdString());
    for (const char* component : {"librime", "Qt", "OpenSSL", "rime-data-wubi", "Noto"})
        EXPECT_NE(notices.find(component), std::string::npos) << component;

    // From the keyboard: Tab reaches the label, Tab again its link, Return opens it.
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    // Tab goes to whichever widget has focus, or to the pane while none has. Ten steps bound the
    // search if the label can't be reached.
    for (int i = 0; i < 10 && QApplication::focusWidget() != about.licenseLink(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &about, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), about.licenseLink());
    QTest::keyClick(about.licenseLink(), Qt::Key_Tab);  // onto the label's link
    // The second Tab moves within the label's text, so the focus widget stays the same.
    ASSERT_EQ(QApplication::focusWidget(), about.licenseLink());
    QTest::keyClick(about.licenseLink(), Qt::Key_Return);
    ASSERT_EQ(opened.urls.size(), 3);
    EXPECT_EQ(opened.urls[2], opened.urls[0]);

    // A link the build has no address for stays hidden.
    if (!*BuildInfo::repositoryURL && !*BuildInfo::websiteURL) {
        // Looked for by accessible name, and only in builds where both addresses are empty.
        for (const QWidget* widget : about.findChildren<QWidget*>())
            EXPECT_TRUE(widget->accessibleName() != "开源仓库" && widget->accessibleName() != "官方网站");
    }
    AboutView bare(AboutView::Build{AppVersion("1.2.0"), false, std::nullopt});
    EXPECT_FALSE(bare.licenseLink());
    EXPECT_FALSE(bare.noticesLink());
}

TEST(AboutTests, LinkAddresses) {
    namespace fs = std::filesystem;
    const TempDir shared;
    writeFile(shared / "tovi/LICENSE", "GPL");
    fs::create_directories(shared / "tovi/third-party-notices.txt");  // not a file
    const struct {
        const char* address;
        // A given address wins even if the file exists. Without one, the link needs a data
        // directory with a regular file of that name: the directory made above and the missing
        // file both give an empty link.
        std::optional<fs::path> sharedDataDir;
        const char* file;
        QString link;
    } cases[] = {
        {"https://example.org/COPYING", shared.path(), "tovi/LICENSE", "https://example.org/COPYING"},
        {"", shared.path(), "tovi/LICENSE", QUrl::fromLocalFile(QString::fromStdString((shared / "tovi/LICENSE").string())).toString()},
        {"", shared.path(), "tovi/third-party-notices.txt", ""},
        {"", shared.path(), "tovi/missing.txt", ""},
        {"", std::nullopt, "tovi/LICENSE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AboutView::linkTo(c.address, c.sharedDataDir, c.file), c.link) << c.file;
}

} // namespace
} // namespace tovi::test

#include "AboutViewTests.moc"
