/*
 * Converts themes to shareable links and reads such links back under strict rules. Going out,
 * url() wraps payload(), which is the base64url form of canonicalJSON(). Coming in, decodeURL()
 * passes the "d" item to decodePayload(), which passes the decoded bytes to decodeJSON(), where
 * the rules for ids, names, colours and layout are applied. The first broken rule ends the
 * decoding with a Failure, while unknown members are only collected as ignored. schemeValue()
 * gives the same theme in the form the frontend's configuration uses.
 */
#include "TOVICore/Workspace/ThemePackage.h"

#include "TOVICore/Support/Base64.h"
#include "TOVICore/Support/SharedLibrary.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/Url.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace tovi {

using json = nlohmann::json;

namespace {

// For 4096 bytes, 1365 whole groups of three give 5460 characters and the one byte left gives 2
// more. This has to change together with maxBytes.
constexpr size_t kMaxPayloadLength = 5462;  // unpadded base64url of maxBytes
constexpr size_t kMaxNameLength = 40;

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(text);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Removes control and format characters, then trims space separators.
std::string clean(std::string_view text) {
    // Works on code points instead of UTF-16 units, so a character outside the basic plane is
    // classified and copied whole.
    const icu::UnicodeString input = unicode(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < input.length(); i = input.moveIndex32(i, 1)) {
        const UChar32 c = input.char32At(i);
        const int8_t category = u_charType(c);
        // Line breaks and tabs are control characters and vanish without a space in their place.
        // Removing them before trimming also exposes spaces that stood behind them at either end.
        if (category != U_CONTROL_CHAR && category != U_FORMAT_CHAR) kept.append(c);
    }
    int32_t start = 0, end = kept.length();
    while (start < end && u_charType(kept.char32At(start)) == U_SPACE_SEPARATOR) start = kept.moveIndex32(start, 1);
    // Looks at the character before the end and steps back while it is a space; spaces inside the
    // text stay.
    while (end > start) {
        const int32_t previous = kept.moveIndex32(end, -1);
        if (u_charType(kept.char32At(previous)) != U_SPACE_SEPARATOR) break;
        end = previous;
    }
    return utf8(kept.tempSubString(start, end - start));
}

// Lowercase ASCII only, so "a1" passes while "a", "1a" and "A1" fail. The length test comes first,
// which makes front() and begin() + 1 valid.
bool isValidID(std::string_view id) {
    if (id.size() < 2 || id.size() > 32) return false;
    if (id.front() < 'a' || id.front() > 'z') return false;
    return std::all_of(id.begin() + 1, id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// "+12", "-3", "7"; nothing for anything else or beyond 64 bits.
std::optional<int64_t> signedDecimal(std::string_view text) {
    size_t digitsStart = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // Covers both the empty text and a lone sign.
    if (digitsStart == text.size()) return std::nullopt;
    // std::stoll would skip leading blanks and stop at the first other character, so the digits
    // are checked beforehand. A number too large for it throws, which becomes nothing below.
    if (!std::all_of(text.begin() + digitsStart, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    try {
        size_t used = 0;
        const long long value = std::stoll(std::string(text), &used, 10);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // An escape needs two characters after the "%", so "%4" at the end fails the whole text. A
        // "+" is kept as it is and does not turn into a space.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop itself steps over the "%".
        i += 2;
    }
    return result;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // nothing when the item has no "="
};

struct LinkParts {
    std::string scheme;
    std::string host;
    std::optional<std::vector<QueryItem>> query;
};

// Scheme, host and percent-decoded query items of a link; nothing when the
// text is not a well-formed address.
std::optional<LinkParts> linkParts(std::string_view address) {
    const auto url = Url::parse(address);
    if (!url || !url->host()) return std::nullopt;
    // Scheme and host are lowercased here, so decodeURL() can compare them exactly and still
    // accept any letter case.
    LinkParts parts{lowercasedASCII(url->scheme()), lowercasedASCII(*url->host()), std::nullopt};
    if (const auto& query = url->query()) {
        std::vector<QueryItem> items;
        size_t start = 0;
        // The comparison includes the end of the query, so "a=1&" gives a second item with an
        // empty name, and an empty query gives one such item.
        while (start <= query->size()) {
            size_t end = query->find('&', start);
            if (end == std::string::npos) end = query->size();
            const std::string_view item = std::string_view(*query).substr(start, end - start);
            // Items are split at the first "=" before decoding: "d=a=b" has the value "a=b", and
            // an escaped "&" or "=" stays part of its value.
            const size_t equals = item.find('=');
            const auto name = percentDecoded(item.substr(0, equals));
            if (!name) return std::nullopt;
            QueryItem decoded{*name, std::nullopt};
            if (equals != std::string_view::npos) {
                decoded.value = percentDecoded(item.substr(equals + 1));
                if (!decoded.value) return std::nullopt;
            }
            items.push_back(std::move(decoded));
            start = end + 1;
        }
        parts.query = std::move(items);
    }
    return parts;
}

// With repeated names the first one counts. The pointer refers into the given vector and is valid
// only while that vector is unchanged.
const QueryItem* firstItem(const std::vector<QueryItem>& items, std::string_view name) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const QueryItem& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

std::string joined(const std::vector<std::string>& keys) {
    std::string result;
    for (const auto& key : keys) result += (result.empty() ? "" : "、") + key;
    return result;
}

// Swaps the two characters of standard base64 that have a meaning in addresses and drops the
// padding, which base64URLDecode() restores from the length.
std::string base64URLEncode(std::string_view bytes) {
    std::string result;
    for (char c : base64Encoded(bytes)) {
        if (c == '+') result += '-';
        else if (c == '/') result += '_';
        else if (c != '=') result += c;
    }
    return result;
}

} // namespace

// This order is also the order of the colours in schemeValue() and of the keys reported by
// badColors. decodeJSON() requires every key listed here.
const std::array<std::string_view, 13>& ThemePackage::colorKeys() {
    static const std::array<std::string_view, 13> keys{
        "back_color",           "border_color",         "preedit_back_color",           "text_color",
        "hilited_text_color",   "hilited_back_color",   "candidate_text_color",         "comment_text_color",
        "label_color",          "hilited_candidate_back_color", "hilited_candidate_text_color",
        "hilited_comment_text_color", "hilited_candidate_label_color",
    };
    return keys;
}

// Each row is a key with its lowest and highest value, both allowed. A key left out of a theme is
// fine, unlike a missing colour.
const std::array<ThemePackage::LayoutKey, 9>& ThemePackage::layoutKeys() {
    static const std::array<LayoutKey, 9> keys{{
        {"corner_radius", 0, 30},
        {"hilited_corner_radius", 0, 30},
        {"border_width", 0, 30},
        {"border_height", 0, 30},
        {"spacing", 0, 40},
        {"line_spacing", 0, 40},
        {"font_point", 10, 40},
        {"label_font_point", 8, 40},
        {"comment_font_point", 8, 40},
    }};
    return keys;
}

// The version follows from the layout: 2 with one, 1 without. Setting the layout member later does
// not update it.
ThemePackage::ThemePackage(std::string id, std::string name, std::optional<std::string> author,
                           std::map<std::string, std::string> colors, std::optional<std::map<std::string, double>> layout)
    : format(formatName),
      version(layout ? 2 : 1),
      id(std::move(id)),
      name(std::move(name)),
      author(std::move(author)),
      colors(std::move(colors)),
      layout(std::move(layout)) {}

// Goes through to_json() at the end of the file. The library keeps object members sorted and
// dump() adds no whitespace, so equal themes give equal text. Text that is not valid UTF-8 makes
// dump() throw, and the result is then empty.
std::string ThemePackage::canonicalJSON() const {
    try {
        return json(*this).dump();
    } catch (const json::exception&) {
        return {};
    }
}

std::string ThemePackage::payload() const { return base64URLEncode(canonicalJSON()); }

// The payload contains only letters, digits, "-" and "_", so it needs no percent-encoding in the
// query.
std::string ThemePackage::url() const {
    return std::string(urlScheme) + "://theme?v=" + std::to_string(version) + "&d=" + payload();
}

ConfigValue ThemePackage::schemeValue() const {
    ConfigValue::Map entries;
    entries.emplace_back("name", ConfigValue(name));
    if (author) entries.emplace_back("author", ConfigValue(*author));
    entries.emplace_back("color_format", ConfigValue("argb"));
    for (std::string_view key : colorKeys()) {
        const auto color = colors.find(std::string(key));
        entries.emplace_back(std::string(key), ConfigValue(color == colors.end() ? "0x00000000" : color->second));
    }
    if (layout) {
        for (const LayoutKey& key : layoutKeys()) {
            const auto value = layout->find(std::string(key.key));
            if (value != layout->end()) entries.emplace_back(std::string(key.key), ConfigValue(value->second));
        }
    }
    return ConfigValue::map(std::move(entries));
}

// Only the link's shape is judged here. A wrong scheme or host, or a missing "d", means that it is
// no theme link at all, whereas later steps report what is wrong with the theme.
ThemePackage::Decoded ThemePackage::decodeURL(std::string_view url) {
    const auto parts = linkParts(url);
    if (!parts || parts->scheme != urlScheme || parts->host != "theme" || !parts->query)
        throw Failure(Failure::Kind::notATheme);
    const QueryItem* data = firstItem(*parts->query, "d");
    if (!data || !data->value) throw Failure(Failure::Kind::notATheme);
    const QueryItem* linkVersion = firstItem(*parts->query, "v");
    // An absent "v" is accepted, since decodeJSON() checks the version inside the data on its own.
    // "v=3" reports version 3, and text that is not a number reports 0.
    if (linkVersion && linkVersion->value && *linkVersion->value != "1" && *linkVersion->value != "2")
        throw Failure::badVersion(signedDecimal(*linkVersion->value).value_or(0));
    return decodePayload(*data->value);
}

ThemePackage::Decoded ThemePackage::decodePayload(std::string_view payload) {
    // Counting graphemes is the costly part, so it runs only when the byte length is over the
    // limit; the count can't exceed the number of bytes.
    if (payload.size() > kMaxPayloadLength && graphemeCount(payload) > kMaxPayloadLength)
        throw Failure(Failure::Kind::size);
    const auto bytes = base64URLDecode(payload);
    if (!bytes) throw Failure(Failure::Kind::encoding);
    return decodeJSON(*bytes);
}

ThemePackage::Decoded ThemePackage::decodeJSON(std::string_view text) {
    // Checked again here because this method can be called with text that did not come through
    // decodePayload().
    if (text.size() > maxBytes) throw Failure(Failure::Kind::size);
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // turns into a Failure.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) throw Failure(Failure::Kind::encoding);

    const auto format = object.find("format");
    if (format == object.end() || !format->is_string() || format->get<std::string>() != formatName)
        throw Failure(Failure::Kind::format);

    const auto versionMember = object.find("version");
    // An unsigned number above INT64_MAX would change its value in the conversion below. A
    // fraction such as 2.0 is not an integer to the library and is refused as well.
    if (versionMember == object.end() || !versionMember->is_number_integer() ||
        (versionMember->is_number_unsigned() && versionMember->get<uint64_t>() > INT64_MAX))
        throw Failure(Failure::Kind::format);
    const int64_t version = versionMember->get<int64_t>();
    // A whole number other than 1 or 2 gets its own error, which can tell the user to update,
    // instead of the general format error.
    if (version != 1 && version != 2) throw Failure::badVersion(version);

    const auto idMember = object.find("id");
    // A missing id and an id of the wrong type are both reported with an empty id.
    if (idMember == object.end() || !idMember->is_string()) throw Failure::badID("");
    const std::string id = idMember->get<std::string>();
    if (!isValidID(id)) throw Failure::badID(id);
    if (id == reservedID) throw Failure(Failure::Kind::reserved);

    const auto nameMember = object.find("name");
    if (nameMember == object.end() || !nameMember->is_string()) throw Failure(Failure::Kind::name);
    const std::string name = clean(nameMember->get<std::string>());
    // Measured after cleaning and in graphemes, so a name made only of spaces has length 0 and is
    // refused, and a composed emoji counts as one.
    const size_t nameLength = graphemeCount(name);
    if (nameLength < 1 || nameLength > kMaxNameLength) throw Failure(Failure::Kind::name);

    std::optional<std::string> author;
    // The author is optional and lenient: a value that is not text is passed over, and a long one
    // is cut to 40 graphemes instead of being refused.
    if (const auto member = object.find("author"); member != object.end() && member->is_string()) {
        const std::string cleaned = clean(member->get<std::string>());
        std::string cut(prefixOfGraphemes(cleaned, kMaxNameLength));
        if (!cut.empty()) author = std::move(cut);
    }

    std::vector<std::string> ignored;
    const auto colorsMember = object.find("colors");
    // A missing or malformed "colors" becomes an empty object, so the loop below reports every key
    // as bad.
    const json colorsObject = (colorsMember != object.end() && colorsMember->is_object()) ? *colorsMember : json::object();
    std::map<std::string, std::string> colors;
    // Bad keys are gathered over the whole loop, so that one error names them all.
    std::vector<std::string> badColors;
    for (std::string_view key : colorKeys()) {
        const auto member = colorsObject.find(std::string(key));
        std::optional<std::string> color;
        if (member != colorsObject.end() && member->is_string()) color = normalizedColor(member->get<std::string>());
        if (color) colors.emplace(key, *color);
        else badColors.emplace_back(key);
    }
    if (!badColors.empty()) throw Failure::badColors(std::move(badColors));

    std::optional<std::map<std::string, double>> layout;
    std::vector<std::string> ignoredLayout;
    // Only version 2 has a layout. In version 1 the member is not read, and it ends up among the
    // ignored keys.
    if (const auto layoutMember = object.find("layout");
        version == 2 && layoutMember != object.end() && layoutMember->is_object()) {
        std::map<std::string, double> values;
        std::vector<std::string> badLayout;
        for (const LayoutKey& key : layoutKeys()) {
            const auto member = layoutMember->find(std::string(key.key));
            if (member == layoutMember->end()) continue;
            // A value that is not a number becomes NAN, which fails the finite test and takes the
            // same path as a value out of range.
            const double value = member->is_number() ? member->get<double>() : NAN;
            // Accepted values are rounded to the nearest half: 12.3 doubles to 24.6, rounds to 25
            // and gives 12.5. The limits are whole numbers, so rounding can't leave the range.
            if (std::isfinite(value) && value >= key.lowest && value <= key.highest)
                values.emplace(key.key, std::round(value * 2) / 2);
            else
                badLayout.emplace_back(key.key);
        }
        if (!badLayout.empty()) throw Failure::badLayout(std::move(badLayout));
        // A layout without a single known key is dropped, and the constructor then gives the
        // package version 1 although the data said 2.
        if (!values.empty()) layout = std::move(values);
        for (const auto& member : layoutMember->items()) {
            const std::string& key = member.key();
            const bool known = std::any_of(layoutKeys().begin(), layoutKeys().end(),
                                           [&](const LayoutKey& layoutKey) { return layoutKey.key == key; });
            if (!known) ignoredLayout.push_back("layout." + key);
        }
    }

    // Object members come sorted by their UTF-8 bytes, which is code-point order.
    for (const auto& [key, value] : object.items()) {
        static const std::array<std::string_view, 6> known{"format", "version", "id", "name", "author", "colors"};
        // "layout" counts as known only in version 2, matching the condition under which it was
        // read.
        const bool isKnown = std::find(known.begin(), known.end(), key) != known.end() || (key == "layout" && version == 2);
        if (!isKnown) ignored.push_back(key);
    }
    for (const auto& [key, value] : colorsObject.items()) {
        if (std::find(colorKeys().begin(), colorKeys().end(), key) == colorKeys().end()) ignored.push_back("colors." + key);
    }
    // The ignored list runs from top-level members through colours to layout members, with a
    // "colors." or "layout." prefix for the nested ones.
    ignored.insert(ignored.end(), ignoredLayout.begin(), ignoredLayout.end());

    return Decoded{ThemePackage(id, name, std::move(author), std::move(colors), std::move(layout)), std::move(ignored)};
}

// Brings a colour to "0x" and eight uppercase digits, alpha first: " #1a2B3c" becomes
// "0xFF1A2B3C". Eight digits keep the alpha they have, and any other count gives nothing.
std::optional<std::string> ThemePackage::normalizedColor(std::string_view text) {
    icu::UnicodeString trimmed = unicode(text);
    auto isBlank = [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; };
    int32_t start = 0, end = trimmed.length();
    while (start < end && isBlank(trimmed.char32At(start))) start = trimmed.moveIndex32(start, 1);
    while (end > start && isBlank(trimmed.char32At(trimmed.moveIndex32(end, -1)))) end = trimmed.moveIndex32(end, -1);
    // Lowercasing comes before the prefix test, so "0X" is recognised too and the digit test needs
    // only one letter case.
    std::string rest = utf8(trimmed.tempSubString(start, end - start).toLower());
    if (rest.starts_with("0x")) rest.erase(0, 2);
    else if (rest.starts_with("#")) rest.erase(0, 1);
    if (rest.size() != 6 && rest.size() != 8) return std::nullopt;
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    // Six digits carry no alpha, so the colour is made fully opaque.
    if (rest.size() == 6) rest = "ff" + rest;
    std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::toupper(c); });
    return "0x" + rest;
}

// Accepts only the URL alphabet without padding: "+", "/", "=" and blanks all give nothing.
std::optional<std::string> ThemePackage::base64URLDecode(std::string_view text) {
    std::string standard;
    for (char c : text) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alphanumeric) standard += c;
        else if (c == '-') standard += '+';
        else if (c == '_') standard += '/';
        else return std::nullopt;
    }
    // One character holds only 6 bits, too few for a byte, so no input encodes to a length with
    // remainder 1.
    if (standard.size() % 4 == 1) return std::nullopt;
    // Six characters need 2 padding characters and seven need 1; the outer remainder turns 4 into
    // 0 for a length that already fits.
    const size_t padding = (4 - standard.size() % 4) % 4;
    standard.append(padding, '=');
    if (standard.empty()) return std::string();
    // Each group of four characters decodes to three bytes, padding included, so this is the full
    // size EVP_DecodeBlock writes.
    std::string bytes(standard.size() / 4 * 3, '\0');
    const int length = TOVI_LIBRARY_FUNCTION(crypto, EVP_DecodeBlock)(
        reinterpret_cast<unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(standard.data()),
        static_cast<int>(standard.size()));
    // EVP_DecodeBlock counts the bytes that padding stands for, so they are cut off here: "TQ" is
    // padded to "TQ==", yields 3 bytes, and loses 2 to leave "M".
    if (length < 0 || static_cast<size_t>(length) < padding) return std::nullopt;
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

ThemePackage::Failure::Failure(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}

// For kinds whose message is fixed. Kinds that carry a version, an id or keys get an empty text
// here and are made by the functions below, which build the message from those details.
ThemePackage::Failure::Failure(Kind kind)
    : Failure(kind, [kind]() -> std::string {
          switch (kind) {
              case Kind::notATheme: return "这不是 TOVI 主题链接";
              case Kind::encoding: return "主题链接已损坏，无法解码";
              case Kind::size: return "主题数据超过 4 KB";
              case Kind::format: return "不是 tovi-theme 格式";
              case Kind::reserved: return "不能导入为「我的配色」";
              case Kind::name: return "主题名称需为 1–40 个字符";
              default: return "";
          }
      }()) {}

ThemePackage::Failure ThemePackage::Failure::badVersion(int64_t version) {
    Failure failure(Kind::version, "不支持的主题版本 " + std::to_string(version) + "，请更新 TOVI");
    failure.version_ = version;
    return failure;
}

ThemePackage::Failure ThemePackage::Failure::badID(std::string id) {
    // The message is built before the id is moved into the failure; the other order would leave an
    // empty id in the text.
    Failure failure(Kind::id, "主题 ID「" + id + "」不合规（小写字母开头，2–32 位字母、数字或下划线）");
    failure.id_ = std::move(id);
    return failure;
}

ThemePackage::Failure ThemePackage::Failure::badColors(std::vector<std::string> keys) {
    // As with the id, the keys are joined into the message first and moved afterwards.
    Failure failure(Kind::colors, "颜色缺失或格式不对：" + joined(keys));
    failure.keys_ = std::move(keys);
    return failure;
}

ThemePackage::Failure ThemePackage::Failure::badLayout(std::vector<std::string> keys) {
    Failure failure(Kind::layout, "布局数值超出范围：" + joined(keys));
    failure.keys_ = std::move(keys);
    return failure;
}

} // namespace tovi

// An absent author or layout is left out instead of being written as null, so the text of a theme
// without them stays short and stable.
void nlohmann::adl_serializer<tovi::ThemePackage>::to_json(json& out, const tovi::ThemePackage& package) {
    out = json::object();
    if (package.author) out["author"] = *package.author;
    out["colors"] = package.colors;
    out["format"] = package.format;
    out["id"] = package.id;
    if (package.layout) out["layout"] = *package.layout;
    out["name"] = package.name;
    out["version"] = package.version;
}

// Reads back the form to_json() writes. A missing required member or one of the wrong type throws
// the library's exception, not a Failure, and the rules of decodeJSON() are not applied here.
tovi::ThemePackage nlohmann::adl_serializer<tovi::ThemePackage>::from_json(const json& in) {
    // Built without a layout, the package starts as version 1; the stored format and version then
    // replace the constructor's values, and the layout is filled in last.
    tovi::ThemePackage package(in.at("id").get<std::string>(), in.at("name").get<std::string>(), std::nullopt,
                               in.at("colors").get<std::map<std::string, std::string>>(), std::nullopt);
    package.format = in.at("format").get<std::string>();
    package.version = in.at("version").get<int64_t>();
    if (const auto author = in.find("author"); author != in.end() && !author->is_null()) package.author = author->get<std::string>();
    if (const auto layout = in.find("layout"); layout != in.end() && !layout->is_null())
        package.layout = layout->get<std::map<std::string, double>>();
    return package;
}
