#pragma once

#include "TOVICore/Features/ActivityReport.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class QScrollArea;

namespace tovi {

// A year of typing in day squares: columns of seven consecutive days, oldest
// first, in a horizontal scroll area that starts at the newest; a legend of
// the five levels below. A square's tooltip names its day and count.
class Heatmap : public QWidget {
public:
    using Thresholds = std::array<int64_t, 3>;

    Heatmap(std::vector<ActivityReport::Day> days, int cell, int gap, QWidget* parent = nullptr);

    // The quartiles of the non-zero counts; [1, 1, 1] without any.
    static Thresholds thresholds(const std::vector<ActivityReport::Day>& days);
    // 0 without typing, else 1 + the thresholds strictly below the count.
    static int level(int64_t count, const Thresholds& thresholds);
    // Chunks of seven days from the oldest on, the last holding the rest.
    static std::vector<std::vector<ActivityReport::Day>> columns(const std::vector<ActivityReport::Day>& days);
    static QColor levelColor(int level);
    // "2026年12月3日：1,234 字"
    static QString tooltip(const ActivityReport::Day& day);

    QScrollArea* scrollArea() const { return scrollArea_; }
    QWidget* grid() const { return grid_; }

private:
    QScrollArea* scrollArea_;
    QWidget* grid_;
};

} // namespace tovi
