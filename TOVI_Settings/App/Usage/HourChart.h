#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

namespace tovi {

class BarChart;

// Typing by hour of day over the last 30 days, the busiest hour highlighted.
class HourChart : public QWidget {
public:
    explicit HourChart(const std::array<int64_t, 24>& hours, QWidget* parent = nullptr);

    // The earliest hour with the highest count; 0 when nothing was typed.
    static int peakHour(const std::array<int64_t, 24>& hours);
    // "最常在 21 点前后打字", or "时段分布" without typing at the peak.
    static QString title(const std::array<int64_t, 24>& hours);

    BarChart* chart() const { return chart_; }

private:
    BarChart* chart_;
};

} // namespace tovi
