/*
 * Sorts the file paths of a backup manifest into kinds, turns the tallies into titled rows and
 * shows them in a fixed-width dialog with two buttons. Data flows one way: the constructor calls
 * rows(), which calls counts(), and the dialog keeps no copy of the manifest. Both helpers are
 * static, so they work without a dialog. Nothing is restored here; the dialog only ends as
 * accepted or rejected for its opener to act on.
 */
#include "TOVI_Settings/App/Sync/RestoreConfirmation.h"

#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SheetFrame.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace tovi {

namespace {

QString count(int number, const QString& unit) { return QString::number(number) + QLatin1Char(' ') + unit; }

// QDateTime counts from the Unix epoch in milliseconds, so anything finer in the date is cut off.
QDateTime dateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

} // namespace

// The first matching test wins, so the five tallies add up to the number of files. The order
// decides overlaps: "rime/tovi/custom_phrase.txt" counts as a phrase table although it also lies
// under "rime/tovi/".
RestoreConfirmation::Counts RestoreConfirmation::counts(const BackupManager::Manifest& manifest) {
    Counts counts;
    for (const auto& [member, hash] : manifest.files) {
        const std::string_view path = member;
        // The prefix is five characters long, hence the search for a further slash from index 5:
        // "rime/user.yaml" has none and is top level, "rime/lua/a.yaml" has one and is not.
        const bool inRime = path.starts_with("rime/");
        // A file of the RIME folder's top level (a whole folder's patches, user.yaml…).
        const bool topLevel = inRime && path.find('/', 5) == std::string_view::npos;
        // "rime/default.custom.yaml" passes the last settings test, while "rime/a.schema.yaml" and
        // "rime/build/a.yaml" fall through to the others.
        if (path.starts_with("stats/")) ++counts.stats;
        else if (path.ends_with(".userdb.txt")) ++counts.frequencies;
        else if (inRime && path.ends_with(".txt") && path.find("custom_phrase") != std::string_view::npos) ++counts.phrases;
        else if (path.starts_with("rime/tovi/")) ++counts.settings;
        else if (topLevel && path.ends_with(".yaml") && !path.ends_with(".schema.yaml") && !path.ends_with(".dict.yaml"))
            ++counts.settings;
        else ++counts.others;
    }
    return counts;
}

std::vector<std::pair<QString, QString>> RestoreConfirmation::rows(const BackupManager::Manifest& manifest) {
    const Counts held = counts(manifest);
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("备份时间"), Formats::longDateShortTime(dateTime(manifest.created))}};
    if (manifest.appVersion) rows.emplace_back(QStringLiteral("来自版本"), QString::fromStdString(*manifest.appVersion));
    rows.emplace_back(QStringLiteral("设置与订阅"), count(held.settings, QStringLiteral("个文件")));
    rows.emplace_back(QStringLiteral("短语表"), count(held.phrases, QStringLiteral("个")));
    rows.emplace_back(QStringLiteral("词频快照"), held.frequencies < 1
                                                      ? QStringLiteral("无")
                                                      : count(held.frequencies, QStringLiteral("个（恢复后自动合并）")));
    // The manifest's flag decides, not the tally: a backup made with statistics but holding no
    // such file reads 0, not 未包含.
    rows.emplace_back(QStringLiteral("输入统计"), manifest.includesStats ? count(held.stats, QStringLiteral("个文件"))
                                                                          : QStringLiteral("未包含"));
    // Only an archive of a whole folder, or one with schemas of the user's own, has these.
    if (held.others > 0) rows.emplace_back(QStringLiteral("方案、词典与其他"), count(held.others, QStringLiteral("个文件")));
    return rows;
}

RestoreConfirmation::RestoreConfirmation(const BackupManager::Manifest& manifest, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("从备份恢复"));
    setFixedWidth(440);
    SheetFrame::attach(this);

    auto* title = new StatusLabel(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("从备份恢复"),
                                  Theme::font(TextStyle::title3, QFont::DemiBold), &Theme::text);

    auto* details = new Card;
    const auto detailRows = rows(manifest);
    for (size_t i = 0; i < detailRows.size(); ++i) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        // The first and last rows keep 10 px from the card's edge; between two rows the gap is 4 +
        // 4 px.
        layout->setContentsMargins(14, i == 0 ? 10 : 4, 14, i + 1 == detailRows.size() ? 10 : 4);
        auto* name = new ThemeLabel(detailRows[i].first, Theme::font(TextStyle::callout), &Theme::secondaryText);
        auto* value = new ThemeLabel(detailRows[i].second, Theme::font(TextStyle::callout), &Theme::text);
        layout->addWidget(name);
        layout->addStretch();
        layout->addWidget(value);
        details->addWidget(row);
    }

    auto* note = new ThemeLabel(
        QStringLiteral("当前的设置、短语和订阅会被替换。恢复前会自动备份当前配置，放在「自动备份」文件夹里。"),
        Theme::font(TextStyle::callout), &Theme::secondaryText);
    note->setWordWrap(true);

    cancel_ = new QPushButton(QStringLiteral("取消"));
    // Push buttons in a dialog are auto-default, and a focused one takes over Return. Switching
    // that off keeps Return on 恢复 even while 取消 has the focus.
    cancel_->setAutoDefault(false);
    restore_ = new ProminentButton(QStringLiteral("恢复"));
    restore_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(restore_);

    // The layout belongs to the dialog, so the widgets added to it become the dialog's children
    // and are deleted with it.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(title);
    stack->addWidget(details);
    stack->addWidget(note);
    stack->addLayout(buttons);
}

} // namespace tovi
