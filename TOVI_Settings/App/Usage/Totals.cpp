/*
 * Turns an activity report into four tiles, each with a title, a number and a note, and lays them
 * out in a row. The static functions work out the contents without any widget; the constructor
 * only wraps each resulting Tile in a TileView.
 */
#include "TOVI_Settings/App/Usage/Totals.h"

#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace tovi {
namespace {

constexpr int64_t essayLength = 800;

// One tile on a card.
class TileView : public PlainCard {
public:
    explicit TileView(const Totals::Tile& tile) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(6);
        column->addWidget(new ThemeLabel(tile.title, Theme::font(TextStyle::caption, QFont::Medium), &Theme::secondaryText));
        auto* values = new QHBoxLayout;
        values->setSpacing(3);
        QFont large = Theme::font(TextStyle::body, QFont::DemiBold);
        // The pixel size replaces the size that came with the body font; family and weight stay.
        large.setPixelSize(26);
        auto* value = new ThemeLabel(QLocale().toString(static_cast<qint64>(tile.value)), large, &Theme::text);
        value->setObjectName(QStringLiteral("value"));
        // Baseline alignment keeps the small unit on the same line of writing as the large number.
        values->addWidget(value, 0, Qt::AlignBaseline);
        values->addWidget(new ThemeLabel(QStringLiteral("字"), Theme::font(TextStyle::caption), &Theme::secondaryText), 0,
                          Qt::AlignBaseline);
        values->addStretch();
        column->addLayout(values);
        column->addWidget(new ThemeLabel(tile.note, Theme::font(TextStyle::caption2), &Theme::secondaryText));
    }
};

} // namespace

std::array<Totals::Tile, 4> Totals::tiles(const ActivityReport& report, int month) {
    return {{{QStringLiteral("今天"), report.today, delta(report)},
             {QStringLiteral("本周"), report.week, QStringLiteral("周一起算")},
             {QStringLiteral("本月"), report.month, QString::number(month) + QStringLiteral(" 月")},
             {QStringLiteral("累计"), report.lifetime, essays(report)}}};
}

QString Totals::delta(const ActivityReport& report) {
    // Leaving here when yesterday is below 1 also keeps zero out of the division below.
    if (report.yesterday < 1) return report.today > 0 ? QStringLiteral("昨天没有记录") : QStringLiteral("今天还没开始");
    const double change =
        static_cast<double>(report.today - report.yesterday) / static_cast<double>(report.yesterday);
    // The sign is dropped because the wording carries it. With 300 yesterday and 340 today, 40 /
    // 300 is 0.133, shown as 13%; equal counts read as "比昨天多 0%".
    const auto percent = static_cast<long long>(std::round(std::abs(change) * 100));
    return (change >= 0 ? QStringLiteral("比昨天多 ") : QStringLiteral("比昨天少 ")) + QString::number(percent) +
           QStringLiteral("%");
}

QString Totals::essays(const ActivityReport& report) {
    // The division drops the remainder, so 1,700 gives 2 essays; the condition ensures that the
    // result is at least 1. Below 800 the note names the first day instead.
    if (report.lifetime >= essayLength)
        return QStringLiteral("≈ ") + QLocale().toString(static_cast<qint64>(report.lifetime / essayLength)) +
               QStringLiteral(" 篇 800 字作文");
    // A report without a first day falls back to the word for today.
    const QString since = report.firstDay ? Formats::skeleton(*report.firstDay, "MMMd") : QStringLiteral("今天");
    return QStringLiteral("从 ") + since + QStringLiteral(" 开始");
}

Totals::Totals(const ActivityReport& report, int month, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Equal stretch factors share the row's spare width evenly among the tiles.
    for (const Tile& tile : tiles(report, month)) row->addWidget(new TileView(tile), 1);
}

} // namespace tovi
