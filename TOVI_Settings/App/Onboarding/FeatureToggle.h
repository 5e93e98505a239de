#pragma once

#include "TOVI_Settings/Kit/PlainCard.h"

#include <functional>

namespace tovi {

class Switch;

// A switch row on a card: the symbol on a small tile (accent-tinted while on),
// the title over the detail, and the switch, whose accessible name is the title.
class FeatureToggle : public PlainCard {
public:
    FeatureToggle(const QString& symbol, const QString& title, const QString& detail,
                  std::function<void(bool)> toggled, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    Switch* toggle() const { return switch_; }

private:
    class Tile* tile_;
    Switch* switch_;
};

} // namespace tovi
