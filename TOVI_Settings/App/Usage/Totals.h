#pragma once

#include "TOVICore/Features/ActivityReport.h"

#include <QString>
#include <QWidget>

#include <array>

namespace tovi {

// The four totals tiles of the usage pane: today, this week, this month, all time.
class Totals : public QWidget {
public:
    struct Tile {
        QString title;
        int64_t value = 0;
        QString note;
        bool operator==(const Tile&) const = default;
    };

    // `month` is the present month, 1 to 12, in the user's calendar.
    Totals(const ActivityReport& report, int month, QWidget* parent = nullptr);

    static std::array<Tile, 4> tiles(const ActivityReport& report, int month);
    // Today against yesterday: "比昨天多 13%", "昨天没有记录", "今天还没开始".
    static QString delta(const ActivityReport& report);
    // All time in 800-字 essays, or since when: "≈ 2,000 篇 800 字作文", "从 12月3日 开始".
    static QString essays(const ActivityReport& report);
};

} // namespace tovi
