#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;

namespace tovi {

class FlowGrid;

// A chooser of capsule chips in rows of equal columns (at least 104 wide,
// 8 apart): each chip shows its title, carries its id as objectName and is
// checked when chosen. Picking calls back with the id; the owner sets what is
// chosen.
class FlowChips : public QWidget {
public:
    struct Item {
        std::string id;
        QString title;
    };

    FlowChips(std::function<void(const std::string&)> pick, QWidget* parent = nullptr);

    // Rebuilds the chips when the items changed, then marks the chosen one.
    void setItems(const std::vector<Item>& items, const std::string& selected);
    QList<QAbstractButton*> chips() const;

private:
    std::function<void(const std::string&)> pick_;
    FlowGrid* grid_;
    std::vector<std::string> ids_;
};

} // namespace tovi
