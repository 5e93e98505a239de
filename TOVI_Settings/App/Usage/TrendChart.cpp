/*
 * Converts dated counts into the bars, labels and average rule of a BarChart. The unit affects
 * only the labels here: the points must arrive already grouped.
 */
#include "TOVI_Settings/App/Usage/TrendChart.h"

#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QLocale>

namespace tovi {

int64_t TrendChart::trendAverage(const std::vector<ActivityReport::Day>& points) {
    int64_t sum = 0;
    int64_t count = 0;
    for (const auto& point : points) {
        // Empty days are left out of the divisor too: 100, 0 and 201 average 301 / 2 = 150.
        if (point.characters < 1) continue;
        sum += point.characters;
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

TrendChart::TrendChart(const std::vector<ActivityReport::Day>& points, UsageStatsView::Trend unit, QWidget* parent)
    : BarChart(parent) {
    using Trend = UsageStatsView::Trend;
    // Labels every 5 days, every 2 weeks, every month.
    const size_t stride = unit == Trend::days ? 5 : unit == Trend::weeks ? 2 : 1;
    const char* form = unit == Trend::months ? "M" : "Md";
    std::vector<double> values;
    QStringList labels;
    for (size_t index = 0; index < points.size(); ++index) {
        values.push_back(static_cast<double>(points[index].characters));
        // A bar without a label still gets an empty string, so both lists stay equally long. For
        // days the labels sit at indexes 0, 5, 10 and so on.
        labels.append(index % stride == 0 ? Formats::skeleton(points[index].date, form) : QString());
    }
    setBars(std::move(values), labels);
    setGradient(true);
    setCornerRadius(3);
    setValueAxis(true);
    // Without any typing the average is 0 and no rule is drawn.
    if (const int64_t average = trendAverage(points); average >= 1)
        setRule(static_cast<double>(average), QStringLiteral("平均 ") + QLocale().toString(static_cast<qint64>(average)));
}

} // namespace tovi
