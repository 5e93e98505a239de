/*
 * Implements a configuration value that is a null, boolean, integer, double, text, list or ordered
 * map, with its conversions to and from YAML and JSON. YAML read by the composer becomes values
 * through ValueBuilder, with plain scalars typed by resolvePlain; on the way out, node() quotes
 * texts that would otherwise read back as another type. A map is a vector of entries that can hold
 * a key twice, and lookups, edits and written output go by the last such entry. Texts and keys
 * compare under canonical Unicode equivalence, so equality and hashing have to change together.
 */
#include "TOVICore/Workspace/ConfigValue.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/YAMLComposer.h"
#include "TOVICore/Workspace/YAMLNode.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <yaml.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#include <unordered_set>

namespace tovi {

namespace {

// ---- Scalar texts ----------------------------------------------------------

bool isDecimalDigits(std::string_view text) {
    // Makes a lone "+" or "-" fail in parseInteger, where nothing is left once the sign is taken
    // off.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// An optional sign followed by decimal digits and nothing else, within 64 bits.
std::optional<int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!isDecimalDigits(digits)) return std::nullopt;
    // std::from_chars accepts a leading "-" but not a "+", so "+7" is parsed as "7".
    if (text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits is refused, not clamped. 9223372036854775808 also has no "." for
    // parseDouble, so resolvePlain leaves it a text.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Created once and kept for the life of the process. With it strtod_l takes "." as the decimal
// point whatever locale the process has set.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// strtod skips leading white space by itself, so parseDouble uses this to refuse such a text
// beforehand.
bool isSpaceASCII(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtod's syntax in the C locale, with a "." somewhere and not in front, and
// neither overflowing nor underflowing to zero.
std::optional<double> parseDouble(const std::string& text) {
    if (text.empty() || text.front() == '.' || isSpaceASCII(text.front())) return std::nullopt;
    if (text.find('.') == std::string::npos) return std::nullopt;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    // The whole text has to be used up: "1.5x" is refused, and so is a text with a NUL byte
    // inside, where strtod stops early.
    if (end != text.c_str() + text.size()) return std::nullopt;
    // ERANGE alone isn't enough to refuse, as it may also come with a tiny but nonzero result,
    // which is kept. "1.0e999" becomes infinite and is refused.
    if (errno == ERANGE && (std::isinf(value) || value == 0)) return std::nullopt;
    return value;
}

// What a plain scalar's text means, when it means anything but text.
std::optional<ConfigValue> resolvePlain(const std::string& text) {
    // Most texts are names; only these first characters can start anything else.
    if (!text.empty() && !std::strchr("~nNtTfF+-0123456789", text.front())) return std::nullopt;
    // An empty plain scalar, as after "key:" with nothing behind it, is null. Only these spellings
    // count; "nULL" stays a text.
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return ConfigValue();
    if (text == "true" || text == "True" || text == "TRUE") return ConfigValue(true);
    if (text == "false" || text == "False" || text == "FALSE") return ConfigValue(false);
    // No text is both an integer and a double, because a double needs a ".": "12" is an integer,
    // "12.0" a double and "1e5" a text.
    if (auto integer = parseInteger(text)) return ConfigValue(static_cast<long long>(*integer));
    if (auto number = parseDouble(text)) return ConfigValue(*number);
    return std::nullopt;
}

std::string formatDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero lies below the 1e-4 limit and would come out in scientific form. Since -0.0 compares
    // equal to 0, only the sign bit tells the two apart.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Fixed notation while every whole number is still exact (below 2^53).
    const bool exponent = magnitude < 1e-4 || magnitude >= 9007199254740992.0;
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1", 3.0 gives "3" and then "3.0" below. At most 17 significant digits with
    // sign, point and zeros or exponent fit the buffer, so the error code isn't checked.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    // Reading takes only texts with a "." as doubles: "1e-05" becomes "1.0e-05".
    if (text.find('.') == std::string::npos) text.insert(exponent ? text.find('e') : text.size(), ".0");
    return text;
}

// The separator category takes in more than the ASCII space, such as the no-break space and the
// ideographic space U+3000.
bool isSpaceCharacter(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Needs a text that isn't empty, because U8_PREV would step back before its first byte.
// styleForText returns for an empty text before it calls this.
bool beginsOrEndsWithSpace(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    UChar32 first;
    int32_t index = 0;
    U8_NEXT(bytes, index, length, first);
    UChar32 last;
    index = length;
    U8_PREV(bytes, 0, index, last);
    return isSpaceCharacter(first) || isSpaceCharacter(last);
}

// Requests quotes wherever a plain scalar would read back as something else.
YAMLNode::ScalarStyle styleForText(const std::string& text) {
    // Asking resolvePlain keeps writing in step with reading: the texts "true", "12" and "~" get
    // quotes because plain they would become a boolean, an integer and null.
    if (text.empty() || resolvePlain(text)) return YAMLNode::ScalarStyle::DoubleQuoted;
    // Looked for anywhere in the text, which is stricter than YAML requires: "a#b" is quoted
    // although it could stand plain.
    if (text.find_first_of(":#{}[],&*!|>'\"%@`") != std::string::npos) return YAMLNode::ScalarStyle::DoubleQuoted;
    if (beginsOrEndsWithSpace(text)) return YAMLNode::ScalarStyle::DoubleQuoted;
    return YAMLNode::ScalarStyle::Plain;
}

// ---- Key paths -------------------------------------------------------------

std::vector<std::string_view> components(std::string_view keyPath) {
    // The parts are views into keyPath, so the text behind it has to outlive the result.
    std::vector<std::string_view> result;
    while (!keyPath.empty()) {
        const size_t slash = keyPath.find('/');
        const std::string_view component = keyPath.substr(0, slash);
        // Empty parts are dropped: "/a//b/" gives "a" and "b", while "" and "/" give no parts at
        // all. Callers may therefore read a part's first character unchecked.
        if (!component.empty()) result.push_back(component);
        if (slash == std::string_view::npos) break;
        keyPath.remove_prefix(slash + 1);
    }
    return result;
}

// Compares entry keys with one key under canonical equivalence, normalising the
// searched key at most once.
class KeyMatcher {
public:
    // Only a view of the key is kept, so the key's text must outlive the matcher.
    explicit KeyMatcher(std::string_view key) : key_(key), ascii_(isASCII(key)) {}

    bool matches(std::string_view candidate) {
        if (candidate == key_) return true;
        // Normalising leaves ASCII unchanged, so two ASCII texts with different bytes can't be
        // equivalent. If just one is ASCII the full comparison is still needed: the Kelvin sign
        // U+212A is canonically equal to "K".
        if (ascii_ && isASCII(candidate)) return false;
        if (!canonicalKey_) canonicalKey_ = canonicalForm(key_);
        return canonicalForm(candidate) == *canonicalKey_;
    }

private:
    std::string_view key_;
    bool ascii_;
    std::optional<std::string> canonicalKey_;
};

// Searches from the back, which is what makes the last of several equal keys win. The pointer
// leads into the vector and is good only until entries are added or removed; for constant entries
// it is a pointer to const.
template <typename Entries>
auto lastEntry(Entries& entries, std::string_view key) -> decltype(&entries.front()) {
    KeyMatcher matcher(key);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (matcher.matches(it->key)) return &*it;
    }
    return nullptr;
}

// Takes the part after the "@". In a list of three, "2" and "last" both give index 2, while "3"
// and "-1" give nothing; "last" in an empty list gives nothing as well.
std::optional<size_t> listIndex(std::string_view component, size_t count) {
    if (component == "last") return count == 0 ? std::nullopt : std::optional<size_t>(count - 1);
    const auto index = parseInteger(component);
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= count) return std::nullopt;
    return static_cast<size_t>(*index);
}

// Goes down one path part per call and stores or, without a value, removes at the last part. "@"
// has no special meaning here, unlike in valueAt: each part is a map key.
void setAt(ConfigValue& container, const std::vector<std::string_view>& path, size_t depth,
           std::optional<ConfigValue>&& value) {
    // Whatever isn't a map, a list or text included, is replaced by an empty map and its old
    // content is lost.
    if (container.kind() != ConfigValue::Kind::Map) container = ConfigValue::map();
    ConfigValue::Map& entries = *container.mutableEntries();
    const std::string_view key = path[depth];
    ConfigValue::Entry* entry = lastEntry(entries, key);
    if (depth + 1 == path.size()) {
        if (value && entry) {
            entry->value = std::move(*value);
        } else if (value) {
            // A new key goes to the end, while replacing a value above leaves its entry in place,
            // so edits keep the order of the map.
            entries.emplace_back(std::string(key), std::move(*value));
        } else if (entry) {
            // entry points into this same vector, so its distance from data() is the index to
            // erase.
            entries.erase(entries.begin() + (entry - entries.data()));
        }
        return;
    }
    // Adding may move the whole vector, so entry is taken anew from emplace_back before the
    // recursion uses it.
    if (!entry) entry = &entries.emplace_back(std::string(key), ConfigValue::map());
    setAt(entry->value, path, depth + 1, std::move(value));
}

// ---- Nodes -----------------------------------------------------------------

ConfigValue fromScalar(std::string&& text, YAMLNode::ScalarStyle style) {
    // Quoted and block scalars skip the typing: a quoted "12" stays a text, a plain 12 becomes an
    // integer.
    if (style == YAMLNode::ScalarStyle::Plain || style == YAMLNode::ScalarStyle::Any) {
        if (auto resolved = resolvePlain(text)) return std::move(*resolved);
    }
    return ConfigValue(std::move(text));
}

// Uses up the node: texts are moved out of it, so a caller that still needs its node has to pass a
// copy.
ConfigValue fromNode(YAMLNode&& node) {
    switch (node.kind) {
    case YAMLNode::Kind::Scalar:
        return fromScalar(std::move(node.text), node.scalarStyle);
    case YAMLNode::Kind::Sequence: {
        ConfigValue::List list;
        list.reserve(node.items.size());
        for (auto& item : node.items) list.push_back(fromNode(std::move(item)));
        return ConfigValue(std::move(list));
    }
    case YAMLNode::Kind::Mapping: {
        ConfigValue::Map entries;
        entries.reserve(node.pairs.size());
        for (auto& [key, value] : node.pairs) {
            std::string text = key.kind == YAMLNode::Kind::Scalar ? std::move(key.text) : std::string();
            entries.emplace_back(std::move(text), fromNode(std::move(value)));
        }
        return ConfigValue::map(std::move(entries));
    }
    }
    return ConfigValue();
}

// Builds values straight from the parser's events, without a node tree between.
// A key is a text: librime refuses a file with a list or a map as a key, and
// any text standing in for one would be a key nobody wrote.
struct ValueBuilder {
    using Node = ConfigValue;
    static constexpr bool acceptsCollectionKeys = false;

    static ConfigValue scalar(detail::YAMLScalar&& scalar) { return fromScalar(std::move(scalar.text), scalar.style); }
    static ConfigValue collection(YAMLNode::Kind kind, std::string, YAMLNode::CollectionStyle) {
        return kind == YAMLNode::Kind::Mapping ? ConfigValue::map() : ConfigValue(ConfigValue::List());
    }
    // The list is dereferenced unchecked, so it must be one that collection() made for a sequence;
    // the map functions below likewise need a map.
    static void append(ConfigValue& list, ConfigValue&& item) { list.mutableListValue()->push_back(std::move(item)); }
    // The key is added with a null value, which setValue then fills in on the last entry. A second
    // addKey before setValue would leave the first key null.
    static void addKey(ConfigValue& map, detail::YAMLScalar&& key) {
        map.mutableEntries()->emplace_back(std::move(key.text), ConfigValue());
    }
    static void setValue(ConfigValue& map, ConfigValue&& value) { map.mutableEntries()->back().value = std::move(value); }
    static std::string_view keyText(const ConfigValue& map, size_t index) { return (*map.entries())[index].key; }
};

YAMLNode scalarNode(std::string text, const char* tag, YAMLNode::ScalarStyle style = YAMLNode::ScalarStyle::Any) {
    return YAMLNode::scalar(std::move(text), style, tag);
}

// Entries followed by another with the same key. No lookup sees them, and a
// file holding a key twice can't be read back, so they are not written.
std::vector<bool> shadowedEntries(const ConfigValue::Map& entries) {
    std::vector<bool> shadowed(entries.size(), false);
    if (entries.size() < 2) return shadowed;
    std::unordered_set<std::string> later;
    // Going backwards meets the last entry of each key first, and insert reports false for the
    // earlier ones. The keys a, b, a give true, false, false.
    for (size_t i = entries.size(); i-- > 0;) {
        const std::string& key = entries[i].key;
        // An ASCII key is its own canonical form, so it skips normalising and still meets
        // equivalent spellings in the set.
        shadowed[i] = !later.insert(isASCII(key) ? key : canonicalForm(key)).second;
    }
    return shadowed;
}

// ---- Hashing ---------------------------------------------------------------

void combine(std::size_t& seed, std::size_t value) {
    // The running seed is part of the mix, so the result depends on order: a list and its reverse
    // normally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Texts that operator== calls equal must hash alike, so other than ASCII they are hashed in
// canonical form. A composed "é" and an "e" with a combining accent give one hash.
std::size_t hashText(const std::string& text) {
    if (isASCII(text)) return std::hash<std::string>()(text);
    return std::hash<std::string>()(canonicalForm(text));
}

} // namespace

// ---- Construction and access -----------------------------------------------

ConfigValue::ConfigValue() : storage_(std::monostate()) {}
// Without this overload nullptr would choose the const char* one, which would build a std::string
// from a null pointer.
ConfigValue::ConfigValue(std::nullptr_t) : storage_(std::monostate()) {}
ConfigValue::ConfigValue(bool value) : storage_(value) {}
// The separate int, long and long long overloads keep integer arguments unambiguous: without this
// one, an int would convert equally well to bool, long or double.
ConfigValue::ConfigValue(int value) : storage_(int64_t(value)) {}
ConfigValue::ConfigValue(long value) : storage_(int64_t(value)) {}
ConfigValue::ConfigValue(long long value) : storage_(int64_t(value)) {}
ConfigValue::ConfigValue(double value) : storage_(value) {}
ConfigValue::ConfigValue(std::string value) : storage_(std::move(value)) {}
// Without this overload a string literal would become a boolean, since the built-in pointer
// conversion to bool is preferred to building a std::string.
ConfigValue::ConfigValue(const char* value) : storage_(std::string(value)) {}
ConfigValue::ConfigValue(List value) : storage_(std::move(value)) {}

ConfigValue ConfigValue::map() { return map(Map()); }

ConfigValue ConfigValue::map(Map entries) {
    ConfigValue value;
    value.storage_ = std::move(entries);
    return value;
}

// The cast holds only while Kind lists its members in the order of the variant's alternatives; a
// change to one needs the same change to the other.
ConfigValue::Kind ConfigValue::kind() const { return static_cast<Kind>(storage_.index()); }

// Null means that this isn't a map or lacks the key. A key that is present with a null value gives
// a pointer to that value, so the two cases can be told apart.
const ConfigValue* ConfigValue::operator[](std::string_view key) const {
    const Map* map = entries();
    if (!map) return nullptr;
    const Entry* entry = lastEntry(*map, key);
    return entry ? &entry->value : nullptr;
}

// These four accessors point into the value instead of copying, and give null when the value is of
// another kind.
const ConfigValue::Map* ConfigValue::entries() const { return std::get_if<Map>(&storage_); }
const ConfigValue::List* ConfigValue::listValue() const { return std::get_if<List>(&storage_); }
ConfigValue::Map* ConfigValue::mutableEntries() { return std::get_if<Map>(&storage_); }
ConfigValue::List* ConfigValue::mutableListValue() { return std::get_if<List>(&storage_); }

// Nothing is converted: neither the integer 1 nor the text "true" counts as a boolean.
std::optional<bool> ConfigValue::boolValue() const {
    if (const auto* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<int64_t> ConfigValue::intValue() const {
    if (const auto* value = std::get_if<int64_t>(&storage_)) return *value;
    // A double counts if it is whole: 3.0 gives 3, 3.5 gives nothing. NaN fails the comparison
    // with itself and the infinities fail the bounds, so the cast only sees numbers that fit.
    if (const auto* value = std::get_if<double>(&storage_)) {
        // Whole numbers from -2^63 up to but excluding 2^63.
        if (std::trunc(*value) == *value && *value >= -9223372036854775808.0 && *value < 9223372036854775808.0)
            return static_cast<int64_t>(*value);
    }
    return std::nullopt;
}

std::optional<double> ConfigValue::doubleValue() const {
    // Beyond 2^53 not every integer has an exact double, so a large one may be rounded here.
    if (const auto* value = std::get_if<int64_t>(&storage_)) return static_cast<double>(*value);
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    return std::nullopt;
}

// Scalars give the text that node() would write, so 3.0 gives "3.0". Null, lists and maps give
// nothing.
std::optional<std::string> ConfigValue::stringValue() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(storage_) ? "true" : "false";
    case Kind::Int: return std::to_string(std::get<int64_t>(storage_));
    case Kind::Double: return formatDouble(std::get<double>(storage_));
    case Kind::String: return std::get<std::string>(storage_);
    default: return std::nullopt;
    }
}

// For "a/@1/b" this looks up "a", takes the second item of the list there and looks up "b" in it.
// An empty path gives the value itself, and a missing step gives null.
const ConfigValue* ConfigValue::valueAt(std::string_view keyPath) const {
    const ConfigValue* current = this;
    for (const std::string_view component : components(keyPath)) {
        // "@" marks an index only when the current value is a list; in a map "@1" is looked up as
        // an ordinary key.
        if (const List* list = current->listValue(); list && component.front() == '@') {
            const auto index = listIndex(component.substr(1), list->size());
            if (!index) return nullptr;
            current = &(*list)[*index];
        } else if (current->kind() == Kind::Map) {
            current = (*current)[component];
            if (!current) return nullptr;
        } else {
            return nullptr;
        }
    }
    return current;
}

// An empty path replaces the whole value, or makes it null when no value is given. Taking the new
// value by copy lets a caller pass a part of this same value.
void ConfigValue::set(std::optional<ConfigValue> value, std::string_view keyPath) {
    const auto path = components(keyPath);
    if (path.empty()) {
        *this = value ? std::move(*value) : ConfigValue();
        return;
    }
    setAt(*this, path, 0, std::move(value));
}

// ---- YAML ------------------------------------------------------------------

ConfigValue ConfigValue::parse(std::string_view yaml) {
    auto root = detail::YAMLComposer<ValueBuilder>(yaml).compose();
    // When the composer gives no root, the result is an empty map and not null, so callers can
    // look up keys in it right away.
    return root ? std::move(*root) : map();
}

bool ConfigValue::holdsAliases(std::string_view yaml) {
    // An alias is a node of its own: a '*' right after a letter, a digit or
    // one of these is inside a plain scalar ("lua_translator@*date"), and a
    // text without any other '*' is let through without a scan.
    const auto insideScalar = [&](std::size_t star) {
        // A '*' at the very start has nothing before it and may be an alias.
        if (star == 0) return false;
        const unsigned char before = yaml[star - 1];
        return std::isalnum(before) || std::string_view("@._-/$^+=%~").find(before) != std::string_view::npos;
    };
    std::size_t star = yaml.find('*');
    while (star != std::string_view::npos && insideScalar(star)) star = yaml.find('*', star + 1);
    if (star == std::string_view::npos) return false;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) throw std::bad_alloc();
    // The parser reads from yaml's own bytes without copying them, so they must stay in place
    // until it is deleted.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()), yaml.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    bool found = false;
    for (;;) {
        yaml_token_t token;
        // On a text that can't be scanned the answer errs towards yes. The early return has
        // already ruled out texts without a '*', so found becomes true here.
        if (!yaml_parser_scan(&parser, &token)) {
            found = yaml.find('*') != std::string_view::npos;
            break;
        }
        // The type is saved first because yaml_token_delete clears the token. Working on tokens
        // also means that a '*' in a comment or a quoted text isn't taken for an alias.
        const yaml_token_type_t type = token.type;
        yaml_token_delete(&token);
        if (type == YAML_ALIAS_TOKEN) found = true;
        // The loop is left by break and not by return, so that the parser is deleted on the way
        // out.
        if (found || type == YAML_STREAM_END_TOKEN) break;
    }
    yaml_parser_delete(&parser);
    return found;
}

ConfigValue ConfigValue::load(const std::filesystem::path& contentsOf) {
    // Cleared so that an error left by some earlier call isn't reported as the reason for this
    // failure.
    errno = 0;
    std::error_code ignored;
    const bool isFolder = std::filesystem::is_directory(contentsOf, ignored);
    const auto text = isFolder ? std::nullopt : readFileIfPresent(contentsOf);
    if (!text) {
        // A folder is reported as such, then errno counts if it was set. EIO is the last resort,
        // as code 0 would mean success inside the exception.
        const int error = isFolder ? EISDIR : errno ? errno : EIO;
        throw std::filesystem::filesystem_error("can't read the file", contentsOf,
                                                std::error_code(error, std::generic_category()));
    }
    if (!isValidUTF8(*text))
        throw std::filesystem::filesystem_error("the file is not UTF-8 text", contentsOf,
                                                std::make_error_code(std::errc::illegal_byte_sequence));
    return parse(*text);
}

// Where load throws, this gives nothing for a file that is absent, not UTF-8 or not valid YAML.
// Only YAMLError is caught, so running out of memory, for one, still reaches the caller.
std::optional<ConfigValue> ConfigValue::loadIfReadable(const std::filesystem::path& file) {
    const auto text = readFileIfPresent(file);
    if (!text || !isValidUTF8(*text)) return std::nullopt;
    try {
        return parse(*text);
    } catch (const YAMLError&) {
        return std::nullopt;
    }
}

std::string ConfigValue::yamlString() const { return emitYAML(node()); }

// fromNode empties the node it is given, so it gets a copy and the caller's node stays whole.
ConfigValue::ConfigValue(const YAMLNode& node) : ConfigValue(fromNode(YAMLNode(node))) {}

YAMLNode ConfigValue::node() const {
    switch (kind()) {
    case Kind::Bool: return scalarNode(std::get<bool>(storage_) ? "true" : "false", YAML_BOOL_TAG);
    case Kind::Int: return scalarNode(std::to_string(std::get<int64_t>(storage_)), YAML_INT_TAG);
    case Kind::Double: return scalarNode(formatDouble(std::get<double>(storage_)), YAML_FLOAT_TAG);
    case Kind::String: {
        const auto& text = std::get<std::string>(storage_);
        // Only texts need a chosen style: the text "12" must be quoted to stay a text, while the
        // integer 12 is written bare.
        return scalarNode(text, YAML_STR_TAG, styleForText(text));
    }
    case Kind::List: {
        std::vector<YAMLNode> items;
        items.reserve(listValue()->size());
        for (const auto& item : *listValue()) items.push_back(item.node());
        return YAMLNode::sequence(std::move(items));
    }
    case Kind::Map: {
        const Map& all = *entries();
        const auto shadowed = shadowedEntries(all);
        std::vector<std::pair<YAMLNode, YAMLNode>> pairs;
        pairs.reserve(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            if (!shadowed[i]) pairs.emplace_back(scalarNode(all[i].key, YAML_STR_TAG), all[i].value.node());
        }
        return YAMLNode::mapping(std::move(pairs));
    }
    case Kind::Null: break;
    }
    // "~" is one of the spellings that resolvePlain reads back as null.
    return scalarNode("~", YAML_NULL_TAG);
}

// ---- JSON ------------------------------------------------------------------

nlohmann::json ConfigValue::toJSON() const {
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(storage_);
    case Kind::Int: return std::get<int64_t>(storage_);
    case Kind::Double: return std::get<double>(storage_);
    case Kind::String: return std::get<std::string>(storage_);
    case Kind::List: {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& item : *listValue()) array.push_back(item.toJSON());
        return array;
    }
    case Kind::Map: {
        // One member per distinct key, holding the last entry's value.
        nlohmann::json object = nlohmann::json::object();
        for (const auto& entry : *entries()) {
            // Assigning below replaces a member only if its bytes are the same. An equivalent key
            // in another spelling, such as "é" composed and decomposed, would leave two members,
            // so the earlier one is erased first.
            if (!isASCII(entry.key)) {
                for (auto member = object.begin(); member != object.end(); ++member) {
                    if (canonicallyEqual(member.key(), entry.key)) {
                        object.erase(member);
                        // The erase has made member invalid, so the loop must not go on to advance
                        // it.
                        break;
                    }
                }
            }
            object[entry.key] = entry.value.toJSON();
        }
        return object;
    }
    case Kind::Null: break;
    }
    return nullptr;
}

namespace {

// Lists and maps nest at most this deep in JSON read as a value; deeper JSON
// is unsupported, and refused before the recursion could run out of stack.
constexpr size_t maxJSONDepth = 64;

ConfigValue fromJSONAt(const nlohmann::json& json, size_t depth) {
    switch (json.type()) {
    case nlohmann::json::value_t::null: return ConfigValue();
    case nlohmann::json::value_t::boolean: return ConfigValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer: return ConfigValue(static_cast<long long>(json.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = json.get<uint64_t>();
        // An unsigned number above 2^63 - 1 doesn't fit the integer kind and becomes a double,
        // which may round it: 18446744073709551615 turns into 2^64.
        if (value <= static_cast<uint64_t>(INT64_MAX)) return ConfigValue(static_cast<long long>(value));
        return ConfigValue(static_cast<double>(value));
    }
    case nlohmann::json::value_t::number_float: return ConfigValue(json.get<double>());
    case nlohmann::json::value_t::string: return ConfigValue(json.get<std::string>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
        break;
    // Reached for nlohmann's binary and discarded values, which have no counterpart here.
    default: throw ConfigValueDecodingError("unsupported value");
    }
    // Checked after the scalars have returned, so only lists and maps count. The outermost is at
    // depth 0: 64 nested lists pass, with scalars inside the innermost, and a 65th is refused.
    if (depth == maxJSONDepth)
        throw ConfigValueDecodingError("nested deeper than " + std::to_string(maxJSONDepth) + " levels");
    if (json.is_array()) {
        ConfigValue::List list;
        list.reserve(json.size());
        for (const auto& item : json) list.push_back(fromJSONAt(item, depth + 1));
        return ConfigValue(std::move(list));
    }
    // nlohmann keeps members sorted by their UTF-8 bytes, which is code point order.
    ConfigValue::Map entries;
    entries.reserve(json.size());
    for (const auto& [key, value] : json.items()) entries.emplace_back(key, fromJSONAt(value, depth + 1));
    return ConfigValue::map(std::move(entries));
}

} // namespace

ConfigValue ConfigValue::fromJSON(const nlohmann::json& json) { return fromJSONAt(json, 0); }

// nlohmann finds this pair by argument-dependent lookup, so both must keep their names and stay in
// ConfigValue's namespace.
void to_json(nlohmann::json& json, const ConfigValue& value) { json = value.toJSON(); }
void from_json(const nlohmann::json& json, ConfigValue& value) { value = ConfigValue::fromJSON(json); }

// ---- Equality and hashing --------------------------------------------------

bool ConfigValue::operator==(const ConfigValue& other) const {
    // Kinds aren't converted for a comparison: the integer 1 and the double 1.0 differ.
    if (kind() != other.kind()) return false;
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(storage_) == std::get<bool>(other.storage_);
    case Kind::Int: return std::get<int64_t>(storage_) == std::get<int64_t>(other.storage_);
    case Kind::Double: return std::get<double>(storage_) == std::get<double>(other.storage_);
    case Kind::String: return canonicallyEqual(std::get<std::string>(storage_), std::get<std::string>(other.storage_));
    case Kind::List: return std::get<List>(storage_) == std::get<List>(other.storage_);
    // Entries are compared one by one in order, so two maps with the same keys in another order
    // are unequal, and a shadowed entry counts as well.
    case Kind::Map: return std::get<Map>(storage_) == std::get<Map>(other.storage_);
    case Kind::Null: return true;
    }
    return false;
}

bool ConfigValue::Entry::operator==(const Entry& other) const {
    return canonicallyEqual(key, other.key) && value == other.value;
}

std::size_t ConfigValue::hash() const {
    // Starting from the kind keeps an empty list, an empty map and null apart.
    std::size_t seed = storage_.index();
    switch (kind()) {
    case Kind::Bool: combine(seed, std::get<bool>(storage_)); break;
    case Kind::Int: combine(seed, std::hash<int64_t>()(std::get<int64_t>(storage_))); break;
    case Kind::Double: {
        const double value = std::get<double>(storage_);
        // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
        combine(seed, std::hash<double>()(value == 0 ? 0.0 : value));
        break;
    }
    case Kind::String: combine(seed, hashText(std::get<std::string>(storage_))); break;
    case Kind::List:
        for (const auto& item : std::get<List>(storage_)) combine(seed, item.hash());
        break;
    case Kind::Map:
        // Mixed in entry order, shadowed entries included, which matches how operator== compares
        // maps.
        for (const auto& entry : std::get<Map>(storage_)) {
            combine(seed, hashText(entry.key));
            combine(seed, entry.value.hash());
        }
        break;
    case Kind::Null: break;
    }
    return seed;
}

} // namespace tovi
