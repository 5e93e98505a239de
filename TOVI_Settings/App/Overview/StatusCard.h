#pragma once

#include "TOVI_Settings/Kit/Card.h"
#include "TOVI_Settings/Model/InputMethodSettings.h"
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
        bool operator==(const Content&) const = default;
    };

    // Where to add the input method names the place in the desktop's own
    // input-method settings (none installed: no place).
    static Content inputMethodCard(bool installed, SettingsModel::InputSourceState state,
                                   std::optional<InputMethodSettings::Kind> settings);
    static Content deployCard(bool built, bool pending);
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
