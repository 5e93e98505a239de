/*
 * Builds a column of a heading, one bar per hour and a caption from 24 hourly counts. The heading
 * and the highlighted bar both take their hour from peakHour, so they agree.
 */
#include "TOVI_Settings/App/Usage/HourChart.h"

#include "TOVI_Settings/Kit/BarChart.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QVBoxLayout>

namespace tovi {

int HourChart::peakHour(const std::array<int64_t, 24>& hours) {
    int peak = 0;
    // Only a strictly higher count moves the peak, so the earlier hour wins a tie: with 500 at
    // both 9 and 21 it stays 9.
    for (int hour = 1; hour < 24; ++hour)
        if (hours[hour] > hours[peak]) peak = hour;
    return peak;
}

QString HourChart::title(const std::array<int64_t, 24>& hours) {
    const int peak = peakHour(hours);
    if (hours[peak] < 1) return QStringLiteral("时段分布");
    return QStringLiteral("最常在 %1 点前后打字").arg(peak);
}

HourChart::HourChart(const std::array<int64_t, 24>& hours, QWidget* parent) : QWidget(parent), chart_(new BarChart) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new ThemeLabel(title(hours), Theme::font(TextStyle::callout, QFont::Medium), &Theme::text));

    std::vector<double> values(hours.begin(), hours.end());
    QStringList labels;
    // Labels fall on 0, 6, 12, 18 and 23; the other hours get an empty string, which keeps one
    // label per bar.
    for (int hour = 0; hour < 24; ++hour)
        labels.append(hour % 6 == 0 || hour == 23 ? QString::number(hour) : QString());
    chart_->setBars(std::move(values), labels);
    const int peak = peakHour(hours);
    // The peak is captured by value because the constructor's local is gone once it returns.
    chart_->setColors([peak](int hour) {
        if (hour == peak) return Theme::accentText();
        QColor color = Theme::accent();
        color.setAlphaF(0.35f);
        return color;
    });
    chart_->setCornerRadius(2);
    chart_->setFixedHeight(120);
    column->addWidget(chart_);
    column->addWidget(new ThemeLabel(QStringLiteral("近 30 天，按小时"), Theme::font(TextStyle::caption2),
                                     &Theme::secondaryText));
}

} // namespace tovi
