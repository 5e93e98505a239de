/*
 * Reads YAML text into a YAMLNode tree and writes such a tree back as text, using libyaml for the
 * syntax. Composer pulls parser events one by one and keeps a stack of open collections; a
 * finished node goes into the collection on top of the stack, or becomes the root when the stack
 * is empty. On the way it replaces aliases by copies, limits copying and depth, and refuses
 * repeated keys in a mapping. Problems in the text end in a YAMLError whose message is built from
 * the text and a position. Emitter does the reverse, turning the tree into events by recursion and
 * collecting libyaml's output in a string.
 */
#include "TOVICore/YAMLNode.h"

#include "TOVICore/ConfigValue.h"
#include "TOVICore/Unicode.h"

#include <yaml.h>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tovi {

YAMLNode YAMLNode::scalar(std::string text, ScalarStyle style, std::string tag) {
    YAMLNode node;
    node.text = std::move(text);
    node.scalarStyle = style;
    node.tag = std::move(tag);
    return node;
}

YAMLNode YAMLNode::sequence(std::vector<YAMLNode> items) {
    YAMLNode node;
    node.kind = Kind::Sequence;
    node.items = std::move(items);
    return node;
}

YAMLNode YAMLNode::mapping(std::vector<std::pair<YAMLNode, YAMLNode>> pairs) {
    YAMLNode node;
    node.kind = Kind::Mapping;
    node.pairs = std::move(pairs);
    return node;
}

namespace {

// Aliases expand into copies, so a small crafted text ("billion laughs") could
// otherwise ask for billions of nodes. Real configuration files copy a few
// hundred at most.
constexpr size_t maxCopiedNodes = 100'000;
// Deeper nesting than this is no configuration; it would only exhaust the stack
// of the recursive walks over the tree.
constexpr size_t maxDepth = 1'000;

struct Position {
    size_t line = 0;    // from 0, as libyaml counts
    size_t column = 0;  // from 0, in characters
};

Position position(const yaml_mark_t& mark) { return {mark.line, mark.column}; }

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

// Messages count from 1 while positions count from 0, so {0, 4} becomes "1:5".
std::string lineColumn(Position at) {
    return std::to_string(at.line + 1) + ":" + std::to_string(at.column + 1);
}

// "line:col: error: stage: [context in line L, column C\n]problem:\n<line>\n   ^"
std::string errorMessage(std::string_view text, std::string_view stage, const char* context,
                         Position contextAt, std::string_view problem, Position problemAt) {
    std::string message = lineColumn(problemAt) + ": error: " + std::string(stage) + ": ";
    // The context is optional: libyaml leaves it null when it has nothing to add, and contextAt
    // isn't read then.
    if (context) {
        message += context;
        message += " in line " + std::to_string(contextAt.line + 1) + ", column " +
                   std::to_string(contextAt.column + 1) + "\n";
    }
    message += problem;
    message += ":\n";
    message += sourceLine(text, problemAt.line);
    message += "\n";
    // One space per character before the problem puts the caret under it: column 4 gives four
    // spaces and then "^".
    message += std::string(problemAt.column, ' ');
    message += "^";
    return message;
}

// Reader errors carry a byte offset instead of a mark.
Position positionOfOffset(std::string_view text, size_t offset) {
    Position at;
    // Keeps the loop inside the text even if the offset lies beyond its end.
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++at.line;
            // UTF-8 continuation bytes have the form 10xxxxxx and don't start a character, so they
            // are not counted. In "é:" the colon is at byte offset 2 but at column 1, which agrees
            // with the character columns of libyaml's marks.
            at.column = 0;
        } else if ((byte & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

// Turns the parser's error state into an exception. It must run while the parser still exists,
// since problem and context are pointers held by it; the message copies them.
[[noreturn]] void throwParserError(const yaml_parser_t& parser, std::string_view text) {
    const char* problem = parser.problem ? parser.problem : "unknown problem";
    switch (parser.error) {
    case YAML_MEMORY_ERROR:
        // Running out of memory says nothing about the text, so it isn't reported as a YAMLError.
        throw std::bad_alloc();
    case YAML_READER_ERROR:
        throw YAMLError(errorMessage(text, "reader", nullptr, {}, problem,
                                     positionOfOffset(text, parser.problem_offset)));
    case YAML_SCANNER_ERROR:
        throw YAMLError(errorMessage(text, "scanner", parser.context, position(parser.context_mark),
                                     problem, position(parser.problem_mark)));
    default:
        // Parser errors, and whatever other kind has no case above, are described by the two
        // marks, like scanner errors.
        throw YAMLError(errorMessage(text, "parser", parser.context, position(parser.context_mark),
                                     problem, position(parser.problem_mark)));
    }
}

[[noreturn]] void throwComposerError(std::string_view text, const char* context, Position contextAt,
                                     std::string_view problem, Position problemAt) {
    throw YAMLError(errorMessage(text, "composer", context, contextAt, problem, problemAt));
}

// The YAML core schema's type of a plain scalar, used only to tell apart keys
// such as 1 and '1' when looking for repeated keys.
bool isDigits(std::string_view text, bool (*digit)(char)) {
    // An empty text is no number; without this test all_of would accept it, and "0x" would pass as
    // an integer.
    return !text.empty() && std::all_of(text.begin(), text.end(), digit);
}

bool isCoreInt(std::string_view text) {
    if (text.starts_with("0o")) return isDigits(text.substr(2), [](char c) { return c >= '0' && c <= '7'; });
    if (text.starts_with("0x")) return isDigits(text.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    // A sign is accepted only before decimal digits, because the octal and hexadecimal forms have
    // already returned: -12 is an integer, -0x1F is not.
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    return isDigits(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Consumes the text from the front and accepts it only if nothing is left. "1.5e-3" loses "1",
// ".", "5", "e", "-" and "3" in turn and passes, while "1.5x" stops at "x" and fails.
bool isCoreFloat(std::string_view text) {
    // Tested before the sign is removed, so +.nan isn't a float, whereas -.inf is.
    if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    if (text == ".inf" || text == ".Inf" || text == ".INF") return true;
    // Removes the leading digits from text and returns how many there were; the lambda changes
    // text by reference.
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
    // Digits may stand on either side of the point, so "1." and ".5" pass, but "." alone doesn't.
    if (mantissa == 0) return false;
    if (text.starts_with('e') || text.starts_with('E')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
        if (digits() == 0) return false;
    }
    return text.empty();
}

// Returns a view of either a literal or the node's own tag, so the result must not outlive the
// node.
std::string_view coreSchemaType(const YAMLNode& scalar) {
    if (!scalar.tag.empty() && scalar.tag != "!") return scalar.tag;
    // Quoted and block scalars are texts whatever they contain: '1' is "str" while a plain 1 is
    // "int". Style Any is treated like plain.
    if (scalar.scalarStyle != YAMLNode::ScalarStyle::Plain && scalar.scalarStyle != YAMLNode::ScalarStyle::Any)
        return "str";
    const std::string& text = scalar.text;
    if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return "null";
    if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE")
        return "bool";
    // The order matters, since isCoreFloat accepts plain digits as well: 12 would be a "float" if
    // it were asked first.
    if (isCoreInt(text)) return "int";
    if (isCoreFloat(text)) return "float";
    return "str";
}

// Counts the node itself and everything below it, keys included. {a: [1, 2]} gives 5: the mapping,
// the key, the sequence and its two items.
size_t countNodes(const YAMLNode& node) {
    size_t count = 1;
    for (const auto& item : node.items) count += countNodes(item);
    for (const auto& [key, value] : node.pairs) count += countNodes(key) + countNodes(value);
    return count;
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

// Takes plain ints so that one function serves both the sequence and the mapping styles, which are
// separate enums in libyaml.
YAMLNode::CollectionStyle collectionStyle(int style, int blockStyle, int flowStyle) {
    if (style == blockStyle) return YAMLNode::CollectionStyle::Block;
    if (style == flowStyle) return YAMLNode::CollectionStyle::Flow;
    return YAMLNode::CollectionStyle::Any;
}

// libyaml gives a null pointer when a node has no anchor or tag; here that becomes an empty
// string, which the rest of the code reads as "none".
std::string text(const yaml_char_t* characters) {
    return characters ? std::string(reinterpret_cast<const char*>(characters)) : std::string();
}

// Builds the node tree from libyaml's events.
class Composer {
public:
    // Neither text_ nor libyaml's input copies the text, so the caller must keep it alive until
    // compose() is done.
    explicit Composer(std::string_view text) : text_(text) {
        if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // Setting the encoding turns off libyaml's own detection, so the input is read as UTF-8 in
        // every case.
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
    ~Composer() { yaml_parser_delete(&parser_); }
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // Serves one call per Composer, as it uses up the parser and moves the root out. A stream
    // without a document gives nothing, but an empty document ("---" alone) gives a scalar with
    // empty text, because libyaml reports an empty scalar for it.
    std::optional<YAMLNode> compose() {
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) throwParserError(parser_, text_);
            const bool done = event.type == YAML_STREAM_END_EVENT;
            try {
                handle(event);
            } catch (...) {
                // The event owns buffers allocated by libyaml that no destructor frees, so they
                // must be released on this path too.
                yaml_event_delete(&event);
                throw;
            }
            yaml_event_delete(&event);
            if (done) return std::move(root_);
        }
    }

private:
    // A collection whose end hasn't been read yet. In a mapping, pendingKey tells which half of a
    // pair comes next: empty means a key is expected, set means its value is. keyPositions gets
    // one entry per key, so entry i belongs to pairs[i] once the mapping is complete.
    struct Frame {
        YAMLNode node;
        std::string anchor;
        Position start;
        std::optional<YAMLNode> pendingKey;
        std::vector<Position> keyPositions;
    };

    void handle(const yaml_event_t& event) {
        const Position start = position(event.start_mark);
        switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            // The first document passes with the counter at 0; a second one is refused, and the
            // message also points to where the first began.
            if (documents_++ > 0)
                throwComposerError(text_, "expected a single document in the stream", firstDocument_,
                                   "but found another document", start);
            firstDocument_ = start;
            break;
        case YAML_SCALAR_EVENT: {
            const auto& scalar = event.data.scalar;
            // Built from pointer and length because a double-quoted scalar can contain a zero
            // byte, at which a C string would end.
            YAMLNode node = YAMLNode::scalar(std::string(reinterpret_cast<const char*>(scalar.value), scalar.length),
                                             scalarStyle(scalar.style), text(scalar.tag));
            add(std::move(node), text(scalar.anchor), start);
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
            open(YAMLNode::Kind::Sequence, event.data.sequence_start.anchor, event.data.sequence_start.tag,
                 collectionStyle(event.data.sequence_start.style, YAML_BLOCK_SEQUENCE_STYLE, YAML_FLOW_SEQUENCE_STYLE),
                 start);
            break;
        case YAML_MAPPING_START_EVENT:
            open(YAMLNode::Kind::Mapping, event.data.mapping_start.anchor, event.data.mapping_start.tag,
                 collectionStyle(event.data.mapping_start.style, YAML_BLOCK_MAPPING_STYLE, YAML_FLOW_MAPPING_STYLE),
                 start);
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            close();
            break;
        case YAML_ALIAS_EVENT: {
            const auto anchored = anchors_.find(text(event.data.alias.anchor));
            // An anchor is stored only when its node is complete, so a collection can't contain an
            // alias of itself, and the tree can't become circular.
            if (anchored == anchors_.end()) throwComposerError(text_, nullptr, {}, "found undefined alias", start);
            // Charged before the copy on the next line is made, so a copy that breaks the limit is
            // never built.
            copy(anchored->second.second, start);
            add(YAMLNode(anchored->second.first), {}, start);
            break;
        }
        default:
            break;
        }
    }

    void open(YAMLNode::Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag,
              YAMLNode::CollectionStyle style, Position start) {
        // Checked before the push: 1,000 nested collections are accepted and the next one throws.
        if (stack_.size() >= maxDepth)
            throwComposerError(text_, nullptr, {}, "found too deeply nested collections", start);
        Frame frame;
        frame.node.kind = kind;
        frame.node.tag = text(tag);
        frame.node.collectionStyle = style;
        // Only remembered here; add() stores the anchored node once close() has the full contents.
        frame.anchor = text(anchor);
        frame.start = start;
        stack_.push_back(std::move(frame));
    }

    void close() {
        // The frame is taken off the stack first, so that add() sees the enclosing collection as
        // the parent and not the one just finished.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        // Runs before add(), so a mapping with repeated keys is neither stored under an anchor nor
        // put into the tree.
        if (frame.node.kind == YAMLNode::Kind::Mapping) checkUniqueKeys(frame);
        // Passes the position of the collection's start, which becomes the key position if the
        // collection is itself a key.
        add(std::move(frame.node), std::move(frame.anchor), frame.start);
    }

    // Puts a complete node in its place; scalars, alias copies and closed collections all come
    // through here. Aliases come with an empty anchor, so they don't define a new one.
    void add(YAMLNode node, std::string anchor, Position start) {
        if (!anchor.empty()) {
            const size_t count = countNodes(node);
            // Storing under an anchor is itself a copy and is charged as one. An anchored node of
            // 1,000 nodes costs 1,000 here and 1,000 more for each alias, so 99 aliases just fit
            // and the hundredth throws.
            copy(count, start);
            // A repeated anchor name replaces the earlier node for later aliases; aliases already
            // expanded keep their own copies.
            anchors_.insert_or_assign(std::move(anchor), std::make_pair(node, count));
        }
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        Frame& parent = stack_.back();
        if (parent.node.kind == YAMLNode::Kind::Sequence) {
            parent.node.items.push_back(std::move(node));
        } else if (!parent.pendingKey) {
            parent.pendingKey = std::move(node);
            parent.keyPositions.push_back(start);
        } else {
            // The pair enters the mapping only when its value is there. Resetting pendingKey
            // afterwards is needed because moving from the contents of an optional leaves it set,
            // and the next key would be taken for a value.
            parent.node.pairs.emplace_back(std::move(*parent.pendingKey), std::move(node));
            parent.pendingKey.reset();
        }
    }

    void copy(size_t count, Position at) {
        // The sum runs over the whole stream, so many small copies reach the limit just as one
        // large copy does. Copies inside copies count in full, since countNodes() sees the
        // expanded tree.
        copied_ += count;
        if (copied_ > maxCopiedNodes)
            throwComposerError(text_, nullptr, {}, "found too many nodes copied through aliases", at);
    }

    // Two keys are the same when their texts are canonically equivalent and
    // they resolve to the same type; libyaml itself accepts repeated keys.
    void checkUniqueKeys(const Frame& frame) {
        const auto& pairs = frame.node.pairs;
        std::unordered_set<std::string> seen;
        std::vector<std::string> repeated;
        std::optional<Position> firstRepeat;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const YAMLNode& key = pairs[i].first;
            // Sequences and mappings used as keys are not compared.
            if (key.kind != YAMLNode::Kind::Scalar) continue;
            // The zero byte separates type and text. A plain 1 gives "int", zero byte, "1" and a
            // quoted '1' gives "str", zero byte, "1", so both can stand in one mapping.
            std::string identity = std::string(coreSchemaType(key)) + '\0' + canonicalForm(key.text);
            if (seen.insert(std::move(identity)).second) continue;
            // The position is that of the first repeat in document order, while the names are
            // sorted below. For the keys b, a, b, a it is that of the second b, and the message
            // lists 'a', 'b'.
            if (!firstRepeat) firstRepeat = frame.keyPositions[i];
            repeated.push_back(canonicalForm(key.text));
        }
        if (!firstRepeat) return;
        std::sort(repeated.begin(), repeated.end());
        // A key that occurs three times was added twice; unique() removes the extra entry and
        // relies on the sort before it.
        repeated.erase(std::unique(repeated.begin(), repeated.end()), repeated.end());
        std::string message = "Parser: expected all keys to be unique but found the following duplicated key(s): ";
        for (size_t i = 0; i < repeated.size(); ++i) {
            if (i > 0) message += ", ";
            message += "'" + repeated[i] + "'";
        }
        message += ".\nContext:\n";
        message += text_;
        message += " in line " + std::to_string(firstRepeat->line + 1) + ", column " +
                   std::to_string(firstRepeat->column + 1) + "\n";
        throw YAMLError(std::move(message));
    }

    std::string_view text_;
    yaml_parser_t parser_;
    std::vector<Frame> stack_;
    std::optional<YAMLNode> root_;
    // Each anchored node with its size from countNodes(), so that an alias can be charged without
    // walking the tree again.
    std::unordered_map<std::string, std::pair<YAMLNode, size_t>> anchors_;
    size_t copied_ = 0;
    size_t documents_ = 0;
    Position firstDocument_;
};

// libyaml's emitter, set up once with the system's settings.
class Emitter {
public:
    Emitter() {
        if (!yaml_emitter_initialize(&emitter_)) throw std::bad_alloc();
        // The emitter writes through this pointer to output_, so the object must not move while it
        // is in use.
        yaml_emitter_set_output(&emitter_, &Emitter::write, &output_);
        yaml_emitter_set_canonical(&emitter_, 0);
        yaml_emitter_set_indent(&emitter_, 2);
        yaml_emitter_set_width(&emitter_, -1);
        yaml_emitter_set_unicode(&emitter_, 1);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~Emitter() { yaml_emitter_delete(&emitter_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Sends the events in the order libyaml demands: stream start, document start, the nodes,
    // document end, stream end. The output is moved out at the end, so an Emitter serves one
    // document.
    std::string emitDocument(const YAMLNode& root) {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        emit(event);
        // The null pointers mean no version and no tag directives, and the 1 makes the document
        // start implicit, so no "---" is written.
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        emit(event);
        emitNode(root);
        yaml_document_end_event_initialize(&event, 1);
        emit(event);
        yaml_stream_end_event_initialize(&event);
        emit(event);
        // libyaml buffers its output; the flush ensures that the last bytes have reached output_
        // before it is moved.
        if (!yaml_emitter_flush(&emitter_)) fail();
        return std::move(output_);
    }

private:
    static int write(void* data, unsigned char* buffer, size_t size) {
        // Appends by size, since the buffer isn't zero-terminated and libyaml calls this once per
        // filled buffer.
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return 1;
    }

    [[noreturn]] void fail() {
        if (emitter_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        throw YAMLEmitterError(emitter_.problem ? emitter_.problem : "unknown emitter problem");
    }

    // The event belongs to libyaml after this call, even when it fails, so nothing here deletes
    // it.
    void emit(yaml_event_t& event) {
        if (!yaml_emitter_emit(&emitter_, &event)) fail();
    }

    void emitNode(const YAMLNode& node) {
        yaml_event_t event;
        switch (node.kind) {
        case YAMLNode::Kind::Scalar:
            // This call checks the text's UTF-8 and copies it into the event. The two 1s allow the
            // scalar to stand without a tag in plain and in quoted style, and node.tag is not
            // written.
            if (!yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                              reinterpret_cast<const yaml_char_t*>(node.text.data()),
                                              static_cast<int>(node.text.size()), 1, 1, scalarStyle(node.scalarStyle)))
                throw YAMLEmitterError("invalid UTF-8 text in a scalar");
            emit(event);
            break;
        case YAMLNode::Kind::Sequence:
            yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, sequenceStyle(node.collectionStyle));
            emit(event);
            for (const auto& item : node.items) emitNode(item);
            yaml_sequence_end_event_initialize(&event);
            emit(event);
            break;
        case YAMLNode::Kind::Mapping:
            yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, mappingStyle(node.collectionStyle));
            emit(event);
            // A mapping has no event for a pair; libyaml takes the nodes between start and end
            // alternately as key and value, so this order must stay.
            for (const auto& [key, value] : node.pairs) {
                emitNode(key);
                emitNode(value);
            }
            yaml_mapping_end_event_initialize(&event);
            emit(event);
            break;
        }
    }

    static yaml_scalar_style_t scalarStyle(YAMLNode::ScalarStyle style) {
        switch (style) {
        case YAMLNode::ScalarStyle::Plain: return YAML_PLAIN_SCALAR_STYLE;
        case YAMLNode::ScalarStyle::SingleQuoted: return YAML_SINGLE_QUOTED_SCALAR_STYLE;
        case YAMLNode::ScalarStyle::DoubleQuoted: return YAML_DOUBLE_QUOTED_SCALAR_STYLE;
        case YAMLNode::ScalarStyle::Literal: return YAML_LITERAL_SCALAR_STYLE;
        case YAMLNode::ScalarStyle::Folded: return YAML_FOLDED_SCALAR_STYLE;
        case YAMLNode::ScalarStyle::Any: break;
        }
        // Leaves the choice to libyaml, which tries plain first and quotes where plain isn't
        // possible. A node with text 1 and style Any is therefore written as 1, not '1'.
        return YAML_ANY_SCALAR_STYLE;
    }

    static yaml_sequence_style_t sequenceStyle(YAMLNode::CollectionStyle style) {
        if (style == YAMLNode::CollectionStyle::Block) return YAML_BLOCK_SEQUENCE_STYLE;
        if (style == YAMLNode::CollectionStyle::Flow) return YAML_FLOW_SEQUENCE_STYLE;
        // libyaml writes a collection of style Any in block form unless it is empty or inside a
        // flow collection.
        return YAML_ANY_SEQUENCE_STYLE;
    }

    static yaml_mapping_style_t mappingStyle(YAMLNode::CollectionStyle style) {
        if (style == YAMLNode::CollectionStyle::Block) return YAML_BLOCK_MAPPING_STYLE;
        if (style == YAMLNode::CollectionStyle::Flow) return YAML_FLOW_MAPPING_STYLE;
        return YAML_ANY_MAPPING_STYLE;
    }

    yaml_emitter_t emitter_;
    std::string output_;
};

} // namespace

std::optional<YAMLNode> parseYAML(std::string_view text) {
    return Composer(text).compose();
}

std::string emitYAML(const YAMLNode& root) {
    return Emitter().emitDocument(root);
}

} // namespace tovi
