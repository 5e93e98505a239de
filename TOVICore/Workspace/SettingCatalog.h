#pragma once

#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// The fixed list of user-facing settings: where each value lives in the RIME
// configuration, its kind, bounds, choices and default, and how it is shown.
// Decoded from "catalog.json"; never written back.
class SettingCatalog {
public:
    struct Group {
        std::string id;
        std::string title;
        std::optional<std::string> icon;
        std::optional<std::string> description;
        bool operator==(const Group&) const = default;
    };

    // One choice of a setting.
    struct Option {
        ConfigValue value;
        std::string title;
        // The value's text; lists, maps and null have none, so they use the title.
        std::string id() const;
        bool operator==(const Option&) const = default;
    };

    enum class Kind {
        Bool, Int, Double, String, Enum, Color, Font, Hotkey,
        StringList, HotkeyList, SwitchList, GramModel, Custom,
    };
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

    struct Setting {
        std::string id;
        std::string group;
        std::string title;
        std::optional<std::string> description;
        std::string file;     // "default", "frontend", "tovi", "squirrel" or "schema"
        std::string keypath;  // may hold "@field=value" list selectors
        Kind type = Kind::Custom;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<double> step;
        std::optional<std::vector<Option>> options;
        std::optional<ConfigValue> defaultValue;
        std::optional<std::vector<std::string>> algebra;
        std::optional<std::vector<ConfigValue>> items;
        std::optional<std::string> doc;

        // The items a list toggle switches: the algebra rules as strings when
        // any are given, else the items; an empty list counts as not given.
        std::optional<std::vector<ConfigValue>> listItems() const;
        bool isListToggle() const { return listItems().has_value(); }
        // The configuration the setting lives in; nothing for a schema setting
        // without a schema id and for a file word no target knows.
        std::optional<ConfigTarget> target(const std::optional<std::string>& schemaID) const;

        bool operator==(const Setting&) const = default;
    };

    // A catalogue file that is not JSON or does not have the catalogue's form.
    class DecodingError : public Error {
    public:
        using Error::Error;
    };

    SettingCatalog() = default;  // the empty catalogue
    SettingCatalog(int64_t version, std::vector<Group> groups, std::vector<Setting> settings);

    // The catalogue shipped in the core's resources, loaded once per process;
    // empty when it is missing or does not decode.
    static const SettingCatalog& bundled();

    // Throws std::filesystem::filesystem_error when the file can't be read and
    // DecodingError when one member anywhere is missing or malformed.
    static SettingCatalog load(const std::filesystem::path& from);
    static SettingCatalog decode(std::string_view json);

    int64_t version() const { return version_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Setting>& settings() const { return settings_; }

    std::vector<Setting> settings(std::string_view inGroup) const;
    // The first setting with that id.
    std::optional<Setting> setting(std::string_view id) const;

    bool operator==(const SettingCatalog&) const = default;

private:
    int64_t version_ = 0;
    std::vector<Group> groups_;
    std::vector<Setting> settings_;
};

} // namespace tovi
