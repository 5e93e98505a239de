#pragma once

#include "TOVICore/Features/ActivityReport.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tovi {

// The applications typed in most: icon, name, a bar against the first one,
// the count and its share of `total`.
class AppList : public QWidget {
public:
    AppList(const std::vector<ActivityReport::App>& apps, int64_t total, QWidget* parent = nullptr);

    // The count's percentage of the total, halves away from zero and not
    // capped; nothing when the total is below 1.
    static std::optional<long long> share(int64_t count, int64_t total);
    // The bar's width in an area of that width: in proportion to the top
    // count, never below 6.
    static double barWidth(int64_t count, int64_t top, double areaWidth);
};

} // namespace tovi
