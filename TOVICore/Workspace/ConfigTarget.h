#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// Which RIME configuration a patch is for: the engine's default configuration,
// the input method's frontend configuration, or one schema.
class ConfigTarget {
public:
    enum class Kind { Default, Frontend, Schema };

    static ConfigTarget defaultConfig() { return ConfigTarget(Kind::Default, {}); }
    static ConfigTarget frontend() { return ConfigTarget(Kind::Frontend, {}); }
    static ConfigTarget schema(std::string schemaID) { return ConfigTarget(Kind::Schema, std::move(schemaID)); }

    // A catalogue setting's file word: "default"; "frontend", "tovi" or
    // "squirrel"; "schema" (only with a schema id). Exact words, case matters.
    static std::optional<ConfigTarget> fromFile(std::string_view file,
                                                const std::optional<std::string>& schemaID);
    // The inverse of customName(): "default", "tovi", else the schema of that id.
    static ConfigTarget fromCustomName(std::string_view customName);

    // Whether every file made of a schema id can be made: a plain file name,
    // at most 235 bytes long (librime makes "<id>.schema.yaml", TOVI
    // "<id>.custom.yaml" through a longer temporary name).
    static bool isUsableSchemaID(std::string_view schemaID);

    Kind kind() const { return kind_; }
    // Empty unless the kind is Schema.
    const std::string& schemaID() const { return schemaID_; }

    // The name librime gives the configuration: "default", "tovi", id + ".schema".
    std::string configID() const;
    // The stem of the managed patch file and of the layer files: "default", "tovi", id.
    std::string customName() const;
    std::string description() const { return configID(); }

    bool operator==(const ConfigTarget&) const = default;

private:
    ConfigTarget(Kind kind, std::string schemaID) : kind_(kind), schemaID_(std::move(schemaID)) {}

    Kind kind_;
    std::string schemaID_;
};

} // namespace tovi

template <>
struct std::hash<tovi::ConfigTarget> {
    std::size_t operator()(const tovi::ConfigTarget& target) const {
        return std::hash<std::string>()(target.schemaID()) * 3 + static_cast<std::size_t>(target.kind());
    }
};
