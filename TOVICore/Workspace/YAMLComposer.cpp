/*
 * Supports composing YAML nodes from libyaml: it words errors, resolves the types and styles of
 * scalars and collections, and rejects mappings with repeated keys. Parser and composer errors
 * both pass through errorMessage, which quotes the faulty line with a caret under the problem, and
 * leave as YAMLError. Positions count lines and characters from zero inside and are printed from
 * one. The key check compares a key's text together with its type, for which coreSchemaType gives
 * the names.
 */
#include "TOVICore/Workspace/YAMLComposer.h"

#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace tovi::detail {

namespace {

// Returns a view into `text` of the zero-based `line`, or an empty one when the text has fewer
// lines. The carriage return of a CRLF ending is dropped so that it doesn't end up in a message.
std::string_view sourceLine(std::string_view text, size_t line) {
    size_t start = 0;
    for (size_t i = 0; i < line; ++i) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) return {};
        start = newline + 1;
    }
    std::string_view rest = text.substr(start);
    rest = rest.substr(0, rest.find('\n'));
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    return rest;
}

// Messages quote at most this many characters of a line, and a text whole
// only up to this many bytes, so a huge input can't make a huge message.
constexpr size_t maxQuotedCharacters = 100;
constexpr size_t maxQuotedTextBytes = 4096;

// As libyaml counts columns: every byte but a UTF-8 continuation byte starts a character.
bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

struct Quote {
    std::string text;
    size_t caret;  // the column within the quote
};

// The line, or when it is long the characters around `column`, with "…"
// where it was cut.
Quote quoted(std::string_view line, size_t column) {
    const auto count = static_cast<size_t>(std::count_if(line.begin(), line.end(), startsCharacter));
    if (count <= maxQuotedCharacters) return {std::string(line), column};
    // Centres the window on the column but keeps it inside the line. With 300 characters, column
    // 200 gives 150 to 250; column 290 would start at 240 but is held at 200, so the quote still
    // has 100 characters.
    const size_t first = std::min(column > maxQuotedCharacters / 2 ? column - maxQuotedCharacters / 2 : 0,
                                  count - maxQuotedCharacters);
    const size_t last = first + maxQuotedCharacters;
    // Byte offsets of the characters `first` and `last`.
    size_t begin = line.size(), end = line.size(), character = 0;
    // Cuts only where a character starts, so no UTF-8 sequence is split. When `last` equals the
    // character count it is never reached, and `end` stays at the end of the line.
    for (size_t i = 0; i < line.size(); ++i) {
        if (!startsCharacter(line[i])) continue;
        if (character == first) begin = i;
        if (character == last) {
            end = i;
            break;
        }
        ++character;
    }
    Quote quote;
    if (first > 0) quote.text = "…";
    quote.text += line.substr(begin, end - begin);
    if (last < count) quote.text += "…";
    // The leading "…" takes one column: in the example of column 200 the caret lands at 200 - 150
    // + 1 = 51. `first` never exceeds `column`, so the subtraction can't wrap.
    quote.caret = column - first + (first > 0 ? 1 : 0);
    return quote;
}

std::string lineColumn(YAMLPosition at) {
    return std::to_string(at.line + 1) + ":" + std::to_string(at.column + 1);
}

// "line:col: error: stage: [context in line L, column C\n]problem:\n<line>\n   ^"
std::string errorMessage(std::string_view text, std::string_view stage, const char* context,
                         YAMLPosition contextAt, std::string_view problem, YAMLPosition problemAt) {
    std::string message = lineColumn(problemAt) + ": error: " + std::string(stage) + ": ";
    if (context) {
        message += context;
        message += " in line " + std::to_string(contextAt.line + 1) + ", column " +
                   std::to_string(contextAt.column + 1) + "\n";
    }
    const Quote line = quoted(sourceLine(text, problemAt.line), problemAt.column);
    message += problem;
    message += ":\n";
    message += line.text;
    message += "\n";
    // Padded by characters, not bytes, to match how the columns are counted.
    message += std::string(line.caret, ' ');
    message += "^";
    return message;
}

// Reader errors carry a byte offset instead of a mark.
YAMLPosition positionOfOffset(std::string_view text, size_t offset) {
    YAMLPosition at;
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 0;
        } else if (startsCharacter(text[i])) {
            ++at.column;
        }
    }
    return at;
}

} // namespace

[[noreturn]] void throwParserError(const yaml_parser_t& parser, std::string_view text) {
    // libyaml may leave the problem null, which must not become a string_view. A null context is
    // fine, as errorMessage then leaves that part out.
    const char* problem = parser.problem ? parser.problem : "unknown problem";
    switch (parser.error) {
    case YAML_MEMORY_ERROR:
        // Running out of memory says nothing about the text, so it is kept apart from YAMLError.
        throw std::bad_alloc();
    case YAML_READER_ERROR:
        throw YAMLError(errorMessage(text, "reader", nullptr, {}, problem,
                                     positionOfOffset(text, parser.problem_offset)));
    case YAML_SCANNER_ERROR:
        throw YAMLError(errorMessage(text, "scanner", parser.context, position(parser.context_mark),
                                     problem, position(parser.problem_mark)));
    default:
        throw YAMLError(errorMessage(text, "parser", parser.context, position(parser.context_mark),
                                     problem, position(parser.problem_mark)));
    }
}

[[noreturn]] void throwComposerError(std::string_view text, const char* context, YAMLPosition contextAt,
                                     std::string_view problem, YAMLPosition problemAt) {
    throw YAMLError(errorMessage(text, "composer", context, contextAt, problem, problemAt));
}

namespace {

// The YAML core schema's type of a plain scalar, used only to tell apart keys
// such as 1 and '1' when looking for repeated keys.
bool isDigits(std::string_view text, bool (*digit)(char)) {
    // The test for emptiness matters because all_of accepts an empty range: without it "0x" or a
    // lone "+" would pass as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), digit);
}

bool isCoreInt(std::string_view text) {
    // The prefixes are looked for before a sign is removed, so 0x1F is an integer but -0x1F is
    // not.
    if (text.starts_with("0o")) return isDigits(text.substr(2), [](char c) { return c >= '0' && c <= '7'; });
    if (text.starts_with("0x")) return isDigits(text.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    return isDigits(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool isCoreFloat(std::string_view text) {
    // Tested before the sign is removed: -.inf is a float, but -.nan is not.
    if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    if (text == ".inf" || text == ".Inf" || text == ".INF") return true;
    // Consumes the leading digits of `text` and returns how many there were.
    auto digits = [&text] {
        size_t count = 0;
        while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
        text.remove_prefix(count);
        return count;
    };
    size_t mantissa = digits();
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        mantissa += digits();
    }
    // Digits on either side of the point are enough, so "1." and ".5" pass while "." alone fails.
    // Plain integers pass too, which is why coreSchemaType tries isCoreInt first.
    if (mantissa == 0) return false;
    if (text.starts_with('e') || text.starts_with('E')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
        if (digits() == 0) return false;
    }
    return text.empty();
}

} // namespace

// An explicit tag decides first, then the style, and only then the spelling of the text. Core tags
// lose their prefix so that a tagged key and an untagged one of the same type compare equal; other
// tags are returned whole.
std::string coreSchemaType(const YAMLScalar& scalar) {
    constexpr std::string_view coreTagPrefix = "tag:yaml.org,2002:";
    if (scalar.tag.starts_with(coreTagPrefix)) return scalar.tag.substr(coreTagPrefix.size());
    if (!scalar.tag.empty() && scalar.tag != "!") return scalar.tag;
    // Quoted and block scalars are strings whatever they spell, so '1' is "str" where 1 is "int".
    if (scalar.style != YAMLNode::ScalarStyle::Plain && scalar.style != YAMLNode::ScalarStyle::Any)
        return "str";
    const std::string& text = scalar.text;
    // A quick way out for ordinary words: each spelling accepted below starts with one of these
    // characters. A new spelling needs its first character added here, or it will never be
    // reached.
    if (!text.empty() && !std::strchr("~nNtTfF+-.0123456789", text.front())) return "str";
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return "null";
    if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE")
        return "bool";
    if (isCoreInt(text)) return "int";
    if (isCoreFloat(text)) return "float";
    return "str";
}

YAMLNode::ScalarStyle scalarStyle(yaml_scalar_style_t style) {
    switch (style) {
    case YAML_PLAIN_SCALAR_STYLE: return YAMLNode::ScalarStyle::Plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return YAMLNode::ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return YAMLNode::ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return YAMLNode::ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return YAMLNode::ScalarStyle::Folded;
    default: return YAMLNode::ScalarStyle::Any;
    }
}

// Takes plain integers so that one function can serve libyaml's separate style enumerations for
// sequences and mappings; the caller passes the block and flow values of the right one.
YAMLNode::CollectionStyle collectionStyle(int style, int blockStyle, int flowStyle) {
    if (style == blockStyle) return YAMLNode::CollectionStyle::Block;
    if (style == flowStyle) return YAMLNode::CollectionStyle::Flow;
    return YAMLNode::CollectionStyle::Any;
}

// Sorts the keys so that equal ones become neighbours, then compares each with the one before.
// This reorders `keys` and points non-ASCII texts at strings that live only during the call, so
// the caller must not read the vector afterwards.
void checkUniqueKeys(std::string_view text, std::vector<YAMLKeyRef>& keys) {
    // Canonical forms of non-ASCII keys; reserved up front so the views stay valid.
    std::vector<std::string> canonicalTexts;
    const auto nonASCII = std::count_if(keys.begin(), keys.end(), [](const YAMLKeyRef& key) { return !isASCII(key.text); });
    canonicalTexts.reserve(static_cast<size_t>(nonASCII));
    for (auto& key : keys) {
        if (!isASCII(key.text)) key.text = canonicalTexts.emplace_back(canonicalForm(key.text));
    }
    const auto order = [](const YAMLKeyRef& a, const YAMLKeyRef& b) {
        // The position comes last so that among equal keys the earliest sorts first and only the
        // later ones count as repeats.
        return std::tie(a.text, a.type, a.at.line, a.at.column) < std::tie(b.text, b.type, b.at.line, b.at.column);
    };
    std::sort(keys.begin(), keys.end(), order);
    std::vector<std::string_view> repeated;
    std::optional<YAMLPosition> firstRepeat;
    for (size_t i = 1; i < keys.size(); ++i) {
        const YAMLKeyRef& key = keys[i];
        if (key.text != keys[i - 1].text || key.type != keys[i - 1].type) continue;
        if (!firstRepeat || std::tie(key.at.line, key.at.column) < std::tie(firstRepeat->line, firstRepeat->column))
            firstRepeat = key.at;
        // Names a text once even when it occurs three times or repeats under two types.
        if (repeated.empty() || repeated.back() != key.text) repeated.push_back(key.text);
    }
    if (!firstRepeat) return;
    std::string message = "Parser: expected all keys to be unique but found the following duplicated key(s): ";
    for (size_t i = 0; i < repeated.size(); ++i) {
        if (i > 0) message += ", ";
        message += "'" + quoted(repeated[i], 0).text + "'";
    }
    message += ".\nContext:\n";
    message += text.size() <= maxQuotedTextBytes ? std::string(text)
                                                 : quoted(sourceLine(text, firstRepeat->line), firstRepeat->column).text;
    message += " in line " + std::to_string(firstRepeat->line + 1) + ", column " +
               std::to_string(firstRepeat->column + 1) + "\n";
    throw YAMLError(std::move(message));
}

} // namespace tovi::detail
