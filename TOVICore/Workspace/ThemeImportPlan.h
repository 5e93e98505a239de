#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/ThemePackage.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// How an accepted theme enters the frontend's generated layer: as a new colour
// scheme, as the replacement of an earlier import, or (for a scheme the
// configuration already has from elsewhere) only selected, never overwritten.
struct ThemeImportPlan {
    // Which appearance the theme is selected for.
    class Target {
    public:
        enum Value { light, dark, both };

        constexpr Target(Value value) : value_(value) {}
        static std::optional<Target> fromRawValue(std::string_view rawValue);  // exact: "light", "dark", "both"
        static const std::array<Target, 3>& allCases();

        std::string rawValue() const;
        // The keys that select a colour scheme for this target, in writing order.
        std::vector<std::string> activationKeys() const;

        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Target a, Target b) { return a.value_ == b.value_; }

    private:
        Value value_;
    };

    // Reads only its arguments: the frontend configuration as the next deploy
    // builds it, and the entries of the frontend's generated layer.
    ThemeImportPlan(ThemePackage package, const ConfigValue& frontend, const ConfigValue::Map& generatedPatch);

    ThemePackage package;
    bool isBuiltIn;
    // The name of the scheme an earlier import stored under the same id.
    std::optional<std::string> replaces;

    // Rewrites the generated entries: layout values, the scheme, the selection.
    void apply(ConfigValue::Map& entries, bool activate, Target target, bool adoptLayout) const;

    bool operator==(const ThemeImportPlan&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::ThemeImportPlan::Target> {
    std::size_t operator()(tovi::ThemeImportPlan::Target target) const { return static_cast<std::size_t>(target.value()); }
};
