/*
 * Asks a language model for setting changes and turns its reply into proposals and refusals.
 * propose sends the catalogue digest with the request and hands the answer to parse, which finds
 * the JSON, reads it through ReplyReader into plain changes, settles repeated ids and checks each
 * remaining change with validate. A reply of the wrong shape fails as a whole, while a well-formed
 * change with a bad id or value costs only one rejected line. Nothing is stored between calls.
 */
#include "TOVIAI/ConfigAssistant.h"

#include "TOVIAI/AIError.h"
#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/JSONPicker.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/SettingsStore.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <regex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace tovi {

using json = nlohmann::json;
using Kind = SettingCatalog::Kind;

namespace {

// The key names given here must stay the same as those ReplyReader::place compares with, or
// replies that follow the instructions would be refused or lose their content.
constexpr std::string_view instructions =
    "你是 TOVI 输入法的配置助手。用户用自然语言描述想要的输入法行为，你只能从给定的设置目录中挑选设置项并给出新值。\n"
    "严格只输出一个 JSON 对象，不要输出其他文字：\n"
    "{\"changes\":[{\"id\":\"<设置 id>\",\"value\":<新值>}],\"explanation\":\"<一句中文说明>\"}\n"
    "规则：id 必须来自目录；bool 用 true/false；int/double 用数字并遵守 min/max；enum 只能用给出的取值；\n"
    "color 用 \"0xAARRGGBB\" 字符串；无法满足的需求写进 explanation，不要编造 id。";

// A change as the model wrote it: the id may be unknown and the value may not fit its setting
// until parse has checked both.
struct Change {
    std::string id;
    ConfigValue value;
};

struct Reply {
    std::vector<Change> changes;
    std::string explanation;
};

// The changes and the explanation of a reply, read without building anything
// else; throws when the reply doesn't have the reply's form. Every value a
// setting takes is a scalar or a short list of scalars: a value nesting deeper
// or a list longer than maxListLength is kept, without building it, as one no
// setting takes.
class ReplyReader final : public JSONPicker {
public:
    // The lists settings hold are a schema's switches and hot keys: a few dozen items at most.
    static constexpr size_t maxListLength = 1000;

    // Filled while reading and moved out by parse only after the read succeeds, so a reply that
    // fails halfway leaves no partial changes behind.
    Reply reply;

private:
    enum class Place { root, changes, change, id, value, listItem, explanation, elsewhere };

    // Tells from depth and key what a path points at. For the third item of the first change's
    // list, the path is changes, 0, value, 2: four steps ending under value, hence listItem.
    // Longer paths need no check of their first step, because choose enters no other member of the
    // root.
    static Place place(const Path& path) {
        static const Step changes("changes"), id("id"), value("value"), explanation("explanation");
        if (path.empty()) return Place::root;
        if (path.size() == 1) return path[0] == changes ? Place::changes
                                     : path[0] == explanation ? Place::explanation
                                                              : Place::elsewhere;
        // Only the changes are walked into.
        if (path.size() == 2) return Place::change;
        if (path.size() == 3) return path[2] == id ? Place::id : path[2] == value ? Place::value : Place::elsewhere;
        return path.size() == 4 && path[2] == value ? Place::listItem : Place::elsewhere;
    }

    // Kind here is the JSON kind that comes with JSONPicker, not the setting kind aliased above.
    static bool isScalar(Kind kind) { return kind != Kind::object && kind != Kind::array; }

    // Decides what happens to a value before it is built: a built one arrives in take, an entered
    // one ends in leave, and a skipped one reaches neither. Throwing here makes parse refuse the
    // whole reply.
    Choice choose(const Path& path, Kind kind) override {
        switch (place(path)) {
        case Place::root:
            if (kind != Kind::object) throw std::invalid_argument("not an object");
            return Choice::enter;
        case Place::changes:
            if (kind != Kind::null && kind != Kind::array) throw std::invalid_argument("changes");
            reply.changes.clear();  // of a member of the same name before
            return Choice::enter;
        case Place::change:
            if (kind != Kind::object) throw std::invalid_argument("change");
            // Without the two resets, a change lacking its id or value would silently inherit the
            // one from an earlier change.
            id_.reset();
            value_.reset();
            return Choice::enter;
        case Place::id:
            if (kind != Kind::string) throw std::invalid_argument("id");
            return Choice::build;
        case Place::value:
            // An object is skipped but still leaves a placeholder, so the change counts as having
            // a value and is refused on its own instead of failing the reply in leave.
            if (kind == Kind::object) value_ = ConfigValue::map();
            if (kind != Kind::array) return isScalar(kind) ? Choice::build : Choice::skip;
            items_.clear();
            itemsUsable_ = true;
            return Choice::enter;
        case Place::listItem:
            // Items 1 to 1000 are built. Item 1001, or an earlier object or array, clears the
            // flag, and from then on the remaining items are skipped too.
            if (isScalar(kind) && itemsUsable_ && items_.size() < maxListLength) return Choice::build;
            itemsUsable_ = false;
            return Choice::skip;
        case Place::explanation:
            if (kind != Kind::null && kind != Kind::string) throw std::invalid_argument("explanation");
            reply.explanation.clear();
            return Choice::build;
        case Place::elsewhere:
            break;
        }
        return Choice::skip;
    }

    void take(const Path& path, json value) override {
        switch (place(path)) {
        case Place::id:
            id_ = std::move(value.get_ref<std::string&>());
            break;
        case Place::value:
            value_ = ConfigValue::fromJSON(value);
            break;
        case Place::listItem:
            items_.push_back(ConfigValue::fromJSON(value));
            break;
        case Place::explanation:
            // A null explanation is built as well, but leaves the text empty as choose set it.
            if (value.is_string()) reply.explanation = std::move(value.get_ref<std::string&>());
            break;
        default:
            break;
        }
    }

    // Inner containers close first, so a list has become value_ by the time its change is
    // completed. Scalars set value_ in take, and objects in choose.
    void leave(const Path& path) override {
        switch (place(path)) {
        case Place::value:
            value_ = itemsUsable_ ? ConfigValue(std::move(items_)) : ConfigValue::map();
            break;
        case Place::change:
            // A missing id or value is an error of form, so it fails the whole reply, unlike a
            // value that merely does not fit.
            if (!id_ || !value_) throw std::invalid_argument("change");
            reply.changes.push_back({std::move(*id_), std::move(*value_)});
            break;
        default:
            break;
        }
    }

    // One pair is enough, since changes are read one after another and never nest.
    std::optional<std::string> id_;
    std::optional<ConfigValue> value_;
    // The elements of a list value so far; not kept once one is an object or array.
    ConfigValue::List items_;
    bool itemsUsable_ = true;
};

// The whole text as a number in the C locale, whatever the process's locale;
// nothing with white space around it or anything left over.
std::optional<double> number(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l skips leading white space by itself, so it must be refused here. Trailing
    // characters are caught by the end pointer: "12 " stops before the space and gives nothing.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Accepts numbers written as strings, so "12" counts as 12; booleans and lists are no numbers.
std::optional<double> numberOf(const ConfigValue& value) {
    switch (value.kind()) {
    case ConfigValue::Kind::Int:
    case ConfigValue::Kind::Double:
        return value.doubleValue();
    case ConfigValue::Kind::String:
        return number(*value.stringValue());
    default:
        return std::nullopt;
    }
}

bool withinBounds(double number, const SettingCatalog::Setting& setting) {
    return (!setting.min || number >= *setting.min) && (!setting.max || number <= *setting.max);
}

// Bounds are checked before and after rounding. With max 9, 9.4 is refused although it would round
// to 9; with max 9.6, 9.6 passes the first check but rounds to 10 and fails the second. Halves
// round away from zero, so 2.5 becomes 3. The finite check matters for settings without bounds,
// where infinity or NaN would otherwise pass.
std::optional<ConfigValue> validNumber(const ConfigValue& value, const SettingCatalog::Setting& setting, bool whole) {
    const auto number = numberOf(value);
    if (!number || !std::isfinite(*number) || !withinBounds(*number, setting)) return std::nullopt;
    if (!whole) return ConfigValue(*number);
    const double rounded = std::round(*number);
    // Outside these a conversion to int64_t would be undefined.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0 || !withinBounds(rounded, setting))
        return std::nullopt;
    return ConfigValue(static_cast<long long>(rounded));
}

// Equal values, or the same text form, or both without one.
bool matchesOption(const ConfigValue& value, const ConfigValue& option) {
    if (value == option) return true;
    const auto text = value.stringValue();
    const auto optionText = option.stringValue();
    if (text && optionText) return canonicallyEqual(*text, *optionText);
    return !text && !optionText;
}

// Converts by setting kind only. Bounds are applied just to numbers, and the rules of the settings
// store are left to validate.
std::optional<ConfigValue> coerced(const ConfigValue& value, const SettingCatalog::Setting& setting) {
    switch (setting.type) {
    case Kind::Bool: {
        if (const auto flag = value.boolValue()) return ConfigValue(*flag);
        const auto text = value.stringValue();
        if (!text) return std::nullopt;
        const std::string lowered = lowercasedASCII(*text);
        if (lowered == "true" || lowered == "false") return ConfigValue(lowered == "true");
        return std::nullopt;
    }
    case Kind::Int:
        return validNumber(value, setting, true);
    case Kind::Double:
        return validNumber(value, setting, false);
    case Kind::Enum:
        // Returns the catalogue's own option value rather than the model's, so an option matched
        // by its text keeps the type the catalogue gives it.
        if (setting.options)
            for (const auto& option : *setting.options)
                if (matchesOption(value, option.value)) return option.value;
        return std::nullopt;
    case Kind::Color: {
        // Six or eight hex digits match and seven do not. The prefix must be a lower-case 0x, and
        // the text is kept as written.
        static const std::regex pattern("^0x[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$");
        const auto text = value.stringValue();
        if (text && std::regex_match(*text, pattern)) return ConfigValue(*text);
        return std::nullopt;
    }
    case Kind::StringList:
    case Kind::HotkeyList:
    case Kind::SwitchList: {
        const auto* list = value.listValue();
        if (!list) return std::nullopt;
        ConfigValue::List texts;
        // One item without a text form refuses the whole list, while numbers become their text. An
        // empty list passes here.
        for (const auto& item : *list) {
            auto text = item.stringValue();
            if (!text) return std::nullopt;
            texts.emplace_back(std::move(*text));
        }
        return ConfigValue(std::move(texts));
    }
    case Kind::String:
    case Kind::Font:
    case Kind::Hotkey:
    case Kind::GramModel: {
        const auto text = value.stringValue();
        // The length is counted in graphemes, not bytes: 119 are accepted, 120 are not.
        if (!text || text->empty() || graphemeCount(*text) >= 120) return std::nullopt;
        return ConfigValue(*text);
    }
    case Kind::Custom:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Needs a provider, whereas parse also works without one. The current-value function is called for
// the digest and again after the reply, so proposals are compared with the values at that later
// time.
ConfigAssistant::Result ConfigAssistant::propose(std::string_view request, const CurrentValue& current) const {
    const std::string prompt = "设置目录：\n" + catalogDigest(current) + "\n\n用户需求：" + std::string(request);
    return parse(provider->complete(std::string(instructions), prompt), current);
}

std::string ConfigAssistant::catalogDigest(const CurrentValue& current) const {
    std::string digest;
    for (const auto& setting : catalog.settings()) {
        if (setting.type == Kind::Custom) continue;
        std::string line = setting.id + " | " + std::string(SettingCatalog::rawValue(setting.type)) + " | " + setting.title;
        if (setting.options) {
            std::string values;
            for (const auto& option : *setting.options) {
                const auto text = option.value.stringValue();
                // An option without a text form cannot be shown to the model, so it is left out of
                // the list.
                if (!text) continue;
                if (!values.empty()) values += "/";
                values += *text;
            }
            line += " | 取值: " + values;
        }
        if (setting.min) line += " | min " + *ConfigValue(*setting.min).stringValue();
        if (setting.max) line += " | max " + *ConfigValue(*setting.max).stringValue();
        if (const auto value = current(setting))
            if (const auto text = value->stringValue()) line += " | 当前 " + *text;
        if (!digest.empty()) digest += "\n";
        digest += line;
    }
    return digest;
}

ConfigAssistant::Result ConfigAssistant::parse(std::string_view reply, const CurrentValue& current) const {
    // Borrowed from the provider, which keeps it alive during the call; null means that parsing
    // cannot be cancelled.
    const Cancellation* cancellation = provider ? provider->cancellation.get() : nullptr;
    Reply decoded;
    try {
        const auto candidate = JSONExtractor::firstJSON(reply);
        if (!candidate) throw std::invalid_argument("no JSON");
        ReplyReader reader;
        reader.read(*candidate, JSONExtractor::maxDepth, cancellation);
        decoded = std::move(reader.reply);
    } catch (const Cancelled&) {
        // Caught ahead of the general handler so that a cancelled read is not reported as an
        // unreadable reply.
        throw;
    } catch (const std::exception&) {
        throw unreadableReply(reply);
    }
    // Catches a cancellation that arrived too late for the reader to notice, before the changes
    // are worked through.
    if (cancellation) cancellation->throwIfCancelled();

    // One pass to find, for each id, whether its changes disagree; one more to
    // handle each id at its first change. Ids compare exactly; the catalogue
    // is looked up by canonical form, as SettingCatalog::setting does.
    std::unordered_map<std::string_view, bool> conflicting;
    // Both maps key on views into the ids of decoded.changes and point at its values, so that
    // vector must stay untouched until the last loop ends.
    std::unordered_map<std::string_view, const ConfigValue*> firstValue;
    for (const Change& change : decoded.changes) {
        // emplace keeps the existing entry for a repeated id, so each later value is compared with
        // the first. Values 1, 1, 2 mark the id as conflicting; 1, 1 do not.
        const auto [first, isNew] = firstValue.emplace(change.id, &change.value);
        if (isNew) conflicting.emplace(change.id, false);
        else if (!(*first->second == change.value)) conflicting[change.id] = true;
    }
    std::unordered_map<std::string, const SettingCatalog::Setting*> settings;
    for (const auto& setting : catalog.settings()) settings.emplace(canonicalForm(setting.id), &setting);

    Result result;
    result.explanation = std::move(decoded.explanation);
    std::unordered_set<std::string_view> handled;
    for (const Change& change : decoded.changes) {
        // Repeats that agree therefore give one proposal or one refusal, at the place of the
        // first.
        if (!handled.insert(change.id).second) continue;
        // The model's ids and values are shown with their control characters made visible.
        if (conflicting.at(change.id)) {
            result.rejected.push_back(escapingControlCharacters(change.id) + "：同一设置存在不同取值的重复提案，已全部拒绝");
            continue;
        }
        const auto found = settings.find(canonicalForm(change.id));
        // Custom settings are refused like unknown ids, because the digest never offers them.
        if (found == settings.end() || found->second->type == Kind::Custom) {
            result.rejected.push_back(escapingControlCharacters(change.id) + "：目录中没有这个设置");
            continue;
        }
        const SettingCatalog::Setting& setting = *found->second;
        auto proposed = validate(change.value, setting);
        if (!proposed) {
            result.rejected.push_back(setting.title + "：取值 " +
                                      escapingControlCharacters(change.value.stringValue().value_or("?")) + " 不合法");
            continue;
        }
        auto now = current(setting);
        // A change to the value already set is dropped without a proposal or a refusal. A setting
        // with no current value always gets its proposal.
        if (now && *now == *proposed) continue;
        std::optional<std::string> given;
        // For an integer setting, 2.6 is proposed as 3 and given keeps "2.6". The string "3" also
        // becomes 3, but the number is unchanged, so given stays empty.
        if (const auto number = setting.type == Kind::Int ? numberOf(change.value) : std::nullopt;
            number && *number != proposed->doubleValue())
            given = escapingControlCharacters(change.value.stringValue().value_or("?"));
        result.proposals.push_back({setting, std::move(now), std::move(*proposed), std::move(given)});
    }
    return result;
}

std::optional<ConfigValue> ConfigAssistant::validate(const ConfigValue& value, const SettingCatalog::Setting& setting) {
    auto result = coerced(value, setting);
    // A list of no keys would take the shortcut away; the user can still empty it by hand.
    if (!result || (setting.type == Kind::HotkeyList && result->listValue()->empty())) return std::nullopt;
    try {
        // The store has the last word on the coerced value. Its WriteError becomes an empty
        // result, which parse reports as a refusal; other exceptions pass through.
        SettingsStore::validate(*result, setting);
    } catch (const SettingsStore::WriteError&) {
        return std::nullopt;
    }
    return result;
}

} // namespace tovi
