#pragma once

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Support/Error.h"

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A shareable look for the candidate panel: one colour scheme of thirteen
// colours and optionally nine layout values. It travels as a theme link,
// "tovi-ime://theme?v=<version>&d=<base64url of the theme JSON>".
class ThemePackage {
public:
    struct LayoutKey {
        std::string_view key;
        double lowest;
        double highest;
    };

    static constexpr std::string_view formatName = "tovi-theme";
    static constexpr int64_t newestVersion = 2;
    static constexpr size_t maxBytes = 4096;
    static constexpr std::string_view urlScheme = "tovi-ime";
    // The user's own colour scheme, which a theme must not take.
    static constexpr std::string_view reservedID = "tovi_custom";
    static const std::array<std::string_view, 13>& colorKeys();
    static const std::array<LayoutKey, 9>& layoutKeys();

    class Failure;
    struct Decoded;

    // No checks; the version is 2 exactly when a layout (even an empty one) is given.
    ThemePackage(std::string id, std::string name, std::optional<std::string> author,
                 std::map<std::string, std::string> colors, std::optional<std::map<std::string, double>> layout);

    std::string format;
    int64_t version;
    std::string id;
    std::string name;
    std::optional<std::string> author;
    std::map<std::string, std::string> colors;  // colour key -> 0xAARRGGBB
    std::optional<std::map<std::string, double>> layout;

    // Compact, keys sorted at every level, "/" unescaped; empty when it can't be encoded.
    std::string canonicalJSON() const;
    std::string payload() const;
    std::string url() const;
    // The value stored under "preset_color_schemes/<id>" of the frontend configuration.
    ConfigValue schemeValue() const;

    // Every check of a received link, in order; the first problem is the failure thrown.
    static Decoded decodeURL(std::string_view url);
    static Decoded decodePayload(std::string_view payload);
    static Decoded decodeJSON(std::string_view json);

    // "0x" and eight upper-case hex digits (AARRGGBB), from #RRGGBB, RRGGBB,
    // 0xRRGGBB or the eight-digit forms; nothing for anything else.
    static std::optional<std::string> normalizedColor(std::string_view text);
    // Strict unpadded base64url; nothing for any other character or a bad length.
    static std::optional<std::string> base64URLDecode(std::string_view text);

    bool operator==(const ThemePackage&) const = default;
};

class ThemePackage::Failure : public Error {
public:
    enum class Kind { version, id, colors, layout, notATheme, encoding, size, format, reserved, name };

    static Failure badVersion(int64_t version);
    static Failure badID(std::string id);
    static Failure badColors(std::vector<std::string> keys);
    static Failure badLayout(std::vector<std::string> keys);
    explicit Failure(Kind kind);  // the cases without a value

    Kind kind() const { return kind_; }
    int64_t version() const { return version_; }
    const std::string& id() const { return id_; }
    const std::vector<std::string>& keys() const { return keys_; }

    bool operator==(const Failure& other) const {
        return kind_ == other.kind_ && version_ == other.version_ && id_ == other.id_ && keys_ == other.keys_;
    }

private:
    Failure(Kind kind, std::string description);

    Kind kind_;
    int64_t version_ = 0;
    std::string id_;
    std::vector<std::string> keys_;
};

struct ThemePackage::Decoded {
    ThemePackage package;
    std::vector<std::string> ignoredKeys;  // members of the theme JSON that were not understood
    bool operator==(const Decoded&) const = default;
};

} // namespace tovi

// The plain coding under the fields' own names, without the checks of decodeJSON.
template <>
struct nlohmann::adl_serializer<tovi::ThemePackage> {
    static void to_json(nlohmann::json& json, const tovi::ThemePackage& package);
    static tovi::ThemePackage from_json(const nlohmann::json& json);
};
