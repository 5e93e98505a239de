#pragma once

#include "TOVICore/Features/ActivityReport.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace tovi {

// The habit facts of the usage pane: streaks, the daily mean, the best day,
// characters per commit and the share of Chinese.
class Facts : public QWidget {
public:
    struct Row {
        QString symbol;
        QString title;
        QString detail;
        QString value;
        bool operator==(const Row&) const = default;
    };

    explicit Facts(const ActivityReport& report, QWidget* parent = nullptr);

    static std::vector<Row> rows(const ActivityReport& report);
    // One fact: an icon tile, title over detail, the value at the trailing end.
    static QWidget* fact(const Row& row);
};

} // namespace tovi
