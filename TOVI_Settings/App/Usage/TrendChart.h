#pragma once

#include "TOVI_Settings/App/Usage/UsageStatsView.h"
#include "TOVI_Settings/Kit/BarChart.h"

#include "TOVICore/Features/ActivityReport.h"

#include <vector>

namespace tovi {

// Typing volume over time: one bar per day, week or month with a value axis,
// and a dashed rule at the average of the bars that have any typing.
class TrendChart : public BarChart {
public:
    TrendChart(const std::vector<ActivityReport::Day>& points, UsageStatsView::Trend unit, QWidget* parent = nullptr);

    // The truncated mean of the counts of at least 1; 0 without any.
    static int64_t trendAverage(const std::vector<ActivityReport::Day>& points);
};

} // namespace tovi
