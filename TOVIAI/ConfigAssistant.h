#pragma once

#include "TOVIAI/AIProvider.h"

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/SettingCatalog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Turns one sentence of the user into setting changes: the model sees a digest
// of the catalogue with the current values, and nothing in its reply is
// trusted; every change must name a catalogue setting and carry a value that
// fits the setting's kind and bounds. Writes nothing.
class ConfigAssistant {
public:
    // One accepted change.
    struct Proposal {
        SettingCatalog::Setting setting;
        std::optional<ConfigValue> current;  // as the current-value function gave it
        ConfigValue proposed;                // validated
        // The model's value as it wrote it, when validation changed more than
        // its type: a number rounded for an integer setting.
        std::optional<std::string> given;

        const std::string& id() const { return setting.id; }
        bool operator==(const Proposal&) const = default;
    };

    struct Result {
        std::vector<Proposal> proposals;  // in the order of the reply
        std::string explanation;          // "" when the reply has none
        std::vector<std::string> rejected;  // one ready-to-show line per refused change
        bool operator==(const Result&) const = default;
    };

    // The value a setting has now, if any.
    using CurrentValue = std::function<std::optional<ConfigValue>(const SettingCatalog::Setting&)>;

    ConfigAssistant(std::shared_ptr<const AIProvider> provider, SettingCatalog catalog)
        : provider(std::move(provider)), catalog(std::move(catalog)) {}

    std::shared_ptr<const AIProvider> provider;
    SettingCatalog catalog;

    // Asks the provider; its errors pass through. Throws AIError::badResponse
    // when the reply holds no JSON object of the expected shape.
    Result propose(std::string_view request, const CurrentValue& current) const;
    // One line per setting but the custom ones: id | kind | title, then the
    // options, bounds and current value where there are any.
    std::string catalogDigest(const CurrentValue& current) const;
    Result parse(std::string_view reply, const CurrentValue& current) const;
    // The value coerced to the setting's kind, or nothing when it does not fit
    // or the settings store would refuse it (control characters in text, line
    // breaks included); numbers out of bounds are refused, never clamped, and
    // so is a hot-key list without keys.
    static std::optional<ConfigValue> validate(const ConfigValue& value, const SettingCatalog::Setting& setting);
};

} // namespace tovi
