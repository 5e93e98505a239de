#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace tovi {

// The assistant's last page: four shortcuts of the input method, one card each.
class DoneStep : public QWidget {
public:
    struct Row {
        QString keys;
        QString title;
        QString detail;
    };

    explicit DoneStep(QWidget* parent = nullptr);

    static const std::vector<Row>& rows();

    static constexpr int minimumBadgeWidth = 56;
};

} // namespace tovi
