#pragma once

#include "TOVICore/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovi {

struct YAMLNode;

// YAML text that can't be parsed; the description is the YAML layer's message.
class YAMLError : public Error {
public:
    using Error::Error;
};

// A node tree libyaml's emitter refuses (such as text that is not UTF-8); the
// description is the emitter's problem text.
class YAMLEmitterError : public Error {
public:
    using Error::Error;
};

// JSON that holds something a ConfigValue can't (binary data): "unsupported value".
class ConfigValueDecodingError : public Error {
public:
    using Error::Error;
};

// An ordered YAML value as RIME configuration files hold it. Maps are lists of
// entries: order is kept, keys may repeat and every lookup takes the last one.
class ConfigValue {
public:
    enum class Kind { Bool, Int, Double, String, List, Map, Null };

    struct Entry;
    using List = std::vector<ConfigValue>;
    using Map = std::vector<Entry>;

    ConfigValue();  // null
    ConfigValue(std::nullptr_t);
    ConfigValue(bool value);
    ConfigValue(int value);
    ConfigValue(long value);
    ConfigValue(long long value);
    ConfigValue(double value);
    ConfigValue(std::string value);
    ConfigValue(const char* value);
    ConfigValue(List value);

    static ConfigValue map();  // empty
    static ConfigValue map(Map entries);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    // Of a map: the value of the last entry with that key; nullptr otherwise.
    const ConfigValue* operator[](std::string_view key) const;
    const Map* entries() const;
    const List* listValue() const;
    Map* mutableEntries();
    List* mutableListValue();

    std::optional<bool> boolValue() const;
    std::optional<int64_t> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;

    // "/"-separated key path; "@n" and "@last" index lists when reading.
    const ConfigValue* valueAt(std::string_view keyPath) const;
    // Writing treats every component as a map key; std::nullopt removes.
    void set(std::optional<ConfigValue> value, std::string_view keyPath);

    static ConfigValue parse(std::string_view yaml);                 // throws YAMLError
    // Whether the text holds an alias ("*name") anywhere. librime's reader
    // follows aliases without bound: one naming the collection it stands in
    // crashes it, a few nested ones fill the memory. A text libyaml can't scan
    // to its end counts as holding one when it has a "*" at all.
    static bool holdsAliases(std::string_view yaml);
    static ConfigValue load(const std::filesystem::path& contentsOf); // throws
    // The forgiving read: nothing when the file is missing, unreadable or not YAML.
    static std::optional<ConfigValue> loadIfReadable(const std::filesystem::path& file);
    std::string yamlString() const;  // throws YAMLEmitterError

    explicit ConfigValue(const YAMLNode& node);
    YAMLNode node() const;

    nlohmann::json toJSON() const;
    static ConfigValue fromJSON(const nlohmann::json& json);  // throws on unsupported values

    bool operator==(const ConfigValue& other) const;
    std::size_t hash() const;

private:
    std::variant<bool, int64_t, double, std::string, List, Map, std::monostate> storage_;
};

struct ConfigValue::Entry {
    Entry(std::string key, ConfigValue value) : key(std::move(key)), value(std::move(value)) {}
    std::string key;
    ConfigValue value;
    bool operator==(const Entry& other) const;
};

void to_json(nlohmann::json& json, const ConfigValue& value);
void from_json(const nlohmann::json& json, ConfigValue& value);

} // namespace tovi

template <>
struct std::hash<tovi::ConfigValue> {
    std::size_t operator()(const tovi::ConfigValue& value) const { return value.hash(); }
};
