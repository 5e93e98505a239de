#pragma once

#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QString>
#include <optional>
#include <vector>

namespace tovi {

class ClampedLabel;
class SymbolLabel;
class ThemeLabel;

// One card of the overview's status grid: symbol and title with a status dot
// (green when fine, orange otherwise), the state in large type, one hint line
// under it. The contents come from the three functions below.
class StatusCard : public Card {
public:
    struct Content {
        QString title;
        QString value;
        QString detail;  // " " when there is nothing to say, so the cards keep one height
        QString symbol;
        bool ok = false;
        QString toolTip;
        bool operator==(const Content&) const = default;
    };

    // What the desktop's RIME frontend is up to; nothing while it is being
    // detected for the first time.
    static Content inputMethodCard(const std::optional<FrontendStatus>& status);
    // Whether the default configuration is built, changes wait for a deploy,
    // and how the last run ended.
    static Content deployCard(bool built, bool pending, const SettingsModel::DeployState& state);
    static Content schemaCard(const std::vector<std::string>& schemaIDs);

    explicit StatusCard(const Content& content, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    void setContent(const Content& content);

private:
    Content content_;
    SymbolLabel* symbol_;
    ThemeLabel* title_;
    QWidget* dot_;
    ThemeLabel* value_;
    ClampedLabel* detail_;
};

} // namespace tovi
