/*
 * Builds a read-only pane once, in its constructor, from a small record of facts about the running
 * build. The public constructor gathers that record from the model and the build constants, then
 * hands it to the second constructor, which can also be called directly with made-up values.
 * Static helpers turn raw values into shown text, and small factory functions make the labels,
 * icons and links. Parts without data are left out or get a fallback text, so several label
 * pointers may stay null and the accessors depend on that.
 */
#include "TOVI_Settings/App/About/AboutView.h"

#include "TOVI_Settings/App/Shared/BuildInfo.h"
#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVIPanel/SymbolImage.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QSvgWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace tovi {
namespace {

// The colour goes into the label's own palette under WindowText, the role QLabel draws plain text
// with. It is a fixed colour taken at the call, so a label made here keeps it until its palette is
// set again. The label has no parent yet; the layout it is added to gives it one.
QLabel* label(const QString& text, TextStyle style, const QColor& color, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(style, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Returns the same label, so it can wrap a label() call in place.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// `size` is the drawn size only. The box stays 24 by 24, so a 14 and a 20 pixel symbol take the
// same room and texts beside them line up.
QLabel* symbol(const QString& name, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(Symbols::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(24, 24);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The repository's code symbol, tinted with the text colour like the kit's symbols.
QLabel* codeIcon() {
    auto* label = new QLabel;
    const qreal ratio = qApp->devicePixelRatio();
    // The image is rendered in device pixels and then marked with the ratio: at 1.5 it is 36
    // pixels wide and still covers 24 logical ones. Without an image the label stays empty but
    // keeps its box, so the row doesn't shift.
    if (const auto image = tintedSymbolImage(QStringLiteral(":/TOVISettingsViews/CodeIcon.svg"), qRound(24 * ratio),
                                             Theme::text())) {
        QPixmap pixmap = QPixmap::fromImage(*image);
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap);
    }
    label->setFixedSize(24, 24);
    return label;
}

// A link row of the project card; an unset address shows no arrow and does nothing.
class ProjectLink : public QWidget {
public:
    // The shortened address is for display only; url_ keeps the full one for opening. With an
    // empty address the second text line is left out as well.
    ProjectLink(QWidget* icon, const QString& title, const QString& url) : url_(url) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(12);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(label(title, TextStyle::body, Theme::text(), QFont::Medium));
        if (!url.isEmpty())
            texts->addWidget(label(AboutView::displayForm(url), TextStyle::callout, Theme::secondaryText()));
        row->addLayout(texts);
        row->addStretch();
        if (!url.isEmpty()) {
            row->addWidget(symbol(QStringLiteral("arrow.up.right"), Theme::accentText(), 14), 0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
        }
        setAccessibleName(title);
    }

protected:
    // The link opens on release, and only while the pointer is still inside the row, so dragging
    // away before letting go cancels the click.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!url_.isEmpty() && rect().contains(event->position().toPoint())) QDesktopServices::openUrl(QUrl(url_));
    }

private:
    QString url_;
};

QLabel* textLink(const QString& text, const QString& url) {
    QLabel* link = label(text, TextStyle::callout, Theme::accentText());
    if (!url.isEmpty()) {
        // The three values are filled in by one arg() call, which replaces the markers in a single
        // pass. Chained calls would search the inserted address again and could take an escape
        // such as "%20" in it for a marker. The colour is repeated in the markup because an anchor
        // doesn't use the label's WindowText colour.
        link->setText(QStringLiteral("<a href=\"%1\" style=\"text-decoration:none; color:%2\">%3</a>")
                          .arg(url.toHtmlEscaped(), Theme::accentText().name(), text.toHtmlEscaped()));
        link->setOpenExternalLinks(true);
        // The keyboard flag lets the link be reached and opened without a mouse.
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }
    return link;
}

QWidget* divider() {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(20, 0, 20, 0);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so the Window colour set below shows only
    // with this switched on.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::divider());
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

} // namespace

// The build date is passed as a present text in any case, so on this path parseBuildDate() alone
// decides whether a time is shown.
AboutView::AboutView(SettingsModel& model, QWidget* parent)
    : AboutView(Build{model.currentVersion(), model.isDistributionBuild(), std::string(BuildInfo::buildDate),
                      linkTo(BuildInfo::licenseURL, model.paths().sharedDataDir, "tovi/LICENSE"),
                      linkTo(BuildInfo::noticesURL, model.paths().sharedDataDir, "tovi/third-party-notices.txt")},
                parent) {}

QString AboutView::linkTo(const char* address, const std::optional<std::filesystem::path>& sharedDataDir,
                          const char* shippedFile) {
    // The build's own address wins without looking at the disk. The pointer is read here, so it
    // must not be null; "" is the way to say there is no address.
    if (*address) return QString::fromUtf8(address);
    if (!sharedDataDir) return {};
    const std::filesystem::path file = *sharedDataDir / shippedFile;
    std::error_code error;
    // The overload with an error code gives false where a path can't be examined, instead of
    // throwing out of the constructor. A folder of that name is no match either.
    if (!std::filesystem::is_regular_file(file, error)) return {};
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
}

AboutView::AboutView(const Build& build, QWidget* parent) : PaneColumn(true, new QWidget, parent) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("关于托维输入法"));
    auto* outer = new QHBoxLayout(content());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    outer->addStretch();
    // The column has stretch 1 and the spacers beside it 0, so it takes the width first. Beyond
    // its maximum of 560 the spacers share the rest and keep it centred.
    outer->addWidget(column, 1);
    outer->addStretch();
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);

    // Brand.
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(0, 8, 0, 0);
    brand->setSpacing(12);
    auto* lockup = new QSvgWidget(QStringLiteral(":/TOVISettingsViews/BrandLockup.svg"));
    lockup->setFixedSize(240, 89);
    lockup->setAccessibleName(QStringLiteral("TOVI 托维输入法"));
    brand->addWidget(lockup, 0, Qt::AlignHCenter);
    brand->addWidget(label(QStringLiteral("中文常新，自在表达。"), TextStyle::title3, Theme::text()), 0, Qt::AlignHCenter);
    brand->addWidget(label(QStringLiteral("基于 RIME 的开源中文输入法。"), TextStyle::callout, Theme::secondaryText()),
                     0, Qt::AlignHCenter);
    stack->addLayout(brand);

    // Version.
    auto* versionCard = new Card;
    auto* versionBody = new QWidget;
    auto* versionStack = new QVBoxLayout(versionBody);
    versionStack->setContentsMargins(20, 20, 20, 20);
    versionStack->setSpacing(16);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(12);
    versionRow->addWidget(selectable(label(QStringLiteral("版本 ") + QString::fromStdString(build.version.string),
                                           TextStyle::title2, Theme::text(), QFont::DemiBold)),
                          0, Qt::AlignBaseline);
    versionRow->addStretch();
    // badge_ stays null in a distribution build, and showsDevelopmentBadge() tests just that.
    if (!build.isDistribution) {
        badge_ = label(QStringLiteral("开发版"), TextStyle::caption, Theme::secondaryText(), QFont::Medium);
        versionRow->addWidget(badge_, 0, Qt::AlignBaseline);
    }
    versionStack->addLayout(versionRow);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    // Counts the rows really used: with a build number the time lands in row 1, without one it
    // moves up to row 0 and leaves no gap.
    int row = 0;
    if (build.version.build) {
        grid->addWidget(label(QStringLiteral("构建号"), TextStyle::callout, Theme::secondaryText()), row, 0);
        buildNumber_ = selectable(label(formattedBuildNumber(*build.version.build), TextStyle::callout, Theme::text()));
        grid->addWidget(buildNumber_, row++, 1);
    }
    grid->addWidget(label(QStringLiteral("构建时间"), TextStyle::callout, Theme::secondaryText()), row, 0);
    // Both branches set buildDate_, which is why buildDateText() may use it without a null check.
    if (const auto date = parseBuildDate(build.buildDate)) {
        buildDate_ = selectable(label(formattedBuildDate(*date), TextStyle::callout, Theme::text()));
        buildDate_->setToolTip(QStringLiteral("按本机时区显示当前版本的构建时间"));
    } else {
        buildDate_ = label(QStringLiteral("未记录"), TextStyle::callout, Theme::secondaryText());
        buildDate_->setToolTip(QStringLiteral("此版本未包含构建时间"));
    }
    grid->addWidget(buildDate_, row, 1);
    // The empty third column takes the spare width, so the values stay close to their captions.
    grid->setColumnStretch(2, 1);
    versionStack->addLayout(grid);
    versionCard->addWidget(versionBody);
    stack->addWidget(versionCard);

    // Project links: only those the build has an address for.
    const QString repository = QString::fromUtf8(BuildInfo::repositoryURL);
    const QString website = QString::fromUtf8(BuildInfo::websiteURL);
    // The card is made only when it will have a row, and the divider only when there are two rows
    // to part.
    if (!repository.isEmpty() || !website.isEmpty()) {
        auto* links = new Card;
        if (!repository.isEmpty()) links->addWidget(new ProjectLink(codeIcon(), QStringLiteral("开源仓库"), repository));
        if (!repository.isEmpty() && !website.isEmpty()) links->addWidget(divider());
        if (!website.isEmpty())
            links->addWidget(new ProjectLink(symbol(QStringLiteral("globe"), Theme::text(), 20), QStringLiteral("官方网站"),
                                             website));
        stack->addWidget(links);
    }

    // Licence note.
    auto* licenses = new QVBoxLayout;
    licenses->setSpacing(10);
    QLabel* heading = label(QStringLiteral("开源与许可"), TextStyle::headline, Theme::text());
    heading->setAccessibleDescription(QStringLiteral("标题"));
    licenses->addWidget(heading);
    QLabel* note = label(QStringLiteral("托维输入法是自由软件，按 GNU 通用公共许可证第 3 版或（由你选择）任何更新版本发布。"
                                        "它基于 RIME 输入法引擎（librime）构建，所用第三方组件的版权与许可见「第三方声明」。"),
                         TextStyle::callout, Theme::secondaryText());
    // Without wrapping, the whole note would be one line and would set the pane's minimum width.
    note->setWordWrap(true);
    licenses->addWidget(note);
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(18);
    // Without an address the pointer stays null, which is what licenseLink() then returns; the
    // notices link works alike.
    if (!build.licenseURL.isEmpty()) {
        licenseLink_ = textLink(QStringLiteral("GPL-3.0-or-later"), build.licenseURL);
        linkRow->addWidget(licenseLink_);
    }
    if (!build.noticesURL.isEmpty()) {
        noticesLink_ = textLink(QStringLiteral("第三方声明"), build.noticesURL);
        linkRow->addWidget(noticesLink_);
    }
    linkRow->addStretch();
    licenses->addLayout(linkRow);
    stack->addLayout(licenses);
    stack->addStretch();
}

// A missing text and one that can't be parsed both give nothing, so the caller needs a single
// fallback.
std::optional<Date> AboutView::parseBuildDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parseISO8601(*text);
}

QString AboutView::formattedBuildDate(Date date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    // The Chinese locale is fixed, so the form doesn't change with the system language. Only the
    // time zone is local: 06:07 UTC reads 14:07 at UTC+8.
    return QLocale(QLocale::Chinese, QLocale::China).toString(local, QStringLiteral("yyyy年M月d日 HH:mm"));
}

// Build 12345 reads "12345", never "12,345".
QString AboutView::formattedBuildNumber(int64_t build) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(build));
}

// With a five-letter scheme "://" is found at 5, so the first 8 characters go. A text without a
// scheme is kept from its start, and one final slash at most is removed.
QString AboutView::displayForm(const QString& url) {
    QString form = url;
    if (const qsizetype scheme = form.indexOf(QStringLiteral("://")); scheme >= 0) form.remove(0, scheme + 3);
    if (form.endsWith(QLatin1Char('/'))) form.chop(1);
    return form;
}

// An empty string stands for a version without a build number, since no label was made for it.
QString AboutView::buildNumberText() const { return buildNumber_ ? buildNumber_->text() : QString(); }
QString AboutView::buildDateText() const { return buildDate_->text(); }
bool AboutView::showsDevelopmentBadge() const { return badge_ != nullptr; }

} // namespace tovi
