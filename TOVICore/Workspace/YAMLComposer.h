#pragma once

// Builds a tree from libyaml's parser events: the one place that resolves
// anchors and aliases and checks for repeated keys, shared by the YAML node
// tree and ConfigValue (which builds its values directly, without a node tree
// in between). Internal to the core's YAML code.

#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Workspace/YAMLNode.h"

#include <yaml.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovi::detail {

struct YAMLPosition {
    size_t line = 0;    // from 0, as libyaml counts
    size_t column = 0;  // from 0, in characters
};

struct YAMLScalar {
    std::string text;
    YAMLNode::ScalarStyle style = YAMLNode::ScalarStyle::Any;
    std::string tag;
};

struct YAMLKeyRef {
    std::string_view text;
    std::string_view type;
    YAMLPosition at;
};

// Anchors and aliases make copies, so a small crafted text ("billion laughs")
// could otherwise ask for billions of nodes, or one long scalar copied ten
// thousand times for gigabytes. Real configuration files copy a few hundred
// nodes and a few kilobytes at most.
inline constexpr size_t maxCopiedYAMLNodes = 100'000;
inline constexpr size_t maxCopiedYAMLBytes = 8 * 1024 * 1024;
// Deeper nesting than this is no configuration; it would only exhaust the stack
// of the recursive walks over the tree.
inline constexpr size_t maxYAMLDepth = 1'000;

[[noreturn]] void throwParserError(const yaml_parser_t& parser, std::string_view text);
[[noreturn]] void throwComposerError(std::string_view text, const char* context, YAMLPosition contextAt,
                                     std::string_view problem, YAMLPosition problemAt);
// The YAML core schema's type of a scalar ("str", "int", ... or its explicit tag).
std::string coreSchemaType(const YAMLScalar& scalar);
// Throws the repeated-key YAMLError when two keys have the same text and type.
void checkUniqueKeys(std::string_view text, std::vector<YAMLKeyRef>& keys);
YAMLNode::ScalarStyle scalarStyle(yaml_scalar_style_t style);
YAMLNode::CollectionStyle collectionStyle(int style, int blockStyle, int flowStyle);

inline YAMLPosition position(const yaml_mark_t& mark) { return {mark.line, mark.column}; }

inline std::string ownedText(const yaml_char_t* characters) {
    return characters ? std::string(reinterpret_cast<const char*>(characters)) : std::string();
}

// Builder provides: Node; Node scalar(YAMLScalar&&); Node collection(Kind,
// tag, style); append(sequence, Node&&); addKey(mapping, YAMLScalar&&);
// addKey(mapping, Node&&) for keys that are collections, or
// acceptsCollectionKeys false to refuse them; setValue(mapping, Node&&) for the
// last key; std::string_view keyText(mapping, index).
template <typename Builder>
class YAMLComposer {
public:
    using Node = typename Builder::Node;

    explicit YAMLComposer(std::string_view text) : text_(text) {
        if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
        stack_.reserve(16);
    }
    ~YAMLComposer() { yaml_parser_delete(&parser_); }
    YAMLComposer(const YAMLComposer&) = delete;
    YAMLComposer& operator=(const YAMLComposer&) = delete;

    // The root of the stream's single document; nothing when there is none.
    std::optional<Node> compose() {
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) throwParserError(parser_, text_);
            const bool done = event.type == YAML_STREAM_END_EVENT;
            try {
                handle(event);
            } catch (...) {
                yaml_event_delete(&event);
                throw;
            }
            yaml_event_delete(&event);
            if (done) return std::move(root_);
        }
    }

private:
    struct Key {
        bool isScalar;
        std::string type;
        YAMLPosition at;
    };

    struct Frame {
        Node node;
        bool isMapping;
        bool expectingKey = true;
        std::string anchor;
        YAMLPosition start;
        size_t nodesBefore;
        size_t bytesBefore;
        std::vector<Key> keys;
    };

    // An anchored scalar keeps its text, so that an alias of it can be a key.
    struct Anchored {
        std::optional<YAMLScalar> scalar;
        std::optional<Node> node;
        size_t count;  // nodes
        size_t bytes;  // of scalar texts and tags
    };

    enum class Copy { anchor, alias, tagPrefix };

    static size_t scalarBytes(const YAMLScalar& scalar) { return scalar.text.size() + scalar.tag.size(); }

    void handle(const yaml_event_t& event) {
        const YAMLPosition start = position(event.start_mark);
        switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (documents_++ > 0)
                throwComposerError(text_, "expected a single document in the stream", firstDocument_,
                                   "but found another document", start);
            firstDocument_ = start;
            break;
        case YAML_SCALAR_EVENT: {
            const auto& data = event.data.scalar;
            YAMLScalar scalar{std::string(reinterpret_cast<const char*>(data.value), data.length),
                              scalarStyle(data.style), ownedText(data.tag)};
            const size_t bytes = scalarBytes(scalar);
            chargeTagPrefix(scalar.tag.size(), event);
            ++nodes_;
            bytes_ += bytes;
            if (data.anchor) {
                charge(1, bytes, start, Copy::anchor);
                anchors_.insert_or_assign(ownedText(data.anchor), Anchored{scalar, std::nullopt, 1, bytes});
            }
            addScalar(std::move(scalar), start);
            break;
        }
        case YAML_SEQUENCE_START_EVENT: {
            const auto& data = event.data.sequence_start;
            chargeTagPrefix(ownedText(data.tag).size(), event);
            open(false, data.anchor, data.tag,
                 collectionStyle(data.style, YAML_BLOCK_SEQUENCE_STYLE, YAML_FLOW_SEQUENCE_STYLE), start);
            break;
        }
        case YAML_MAPPING_START_EVENT: {
            const auto& data = event.data.mapping_start;
            chargeTagPrefix(ownedText(data.tag).size(), event);
            open(true, data.anchor, data.tag,
                 collectionStyle(data.style, YAML_BLOCK_MAPPING_STYLE, YAML_FLOW_MAPPING_STYLE), start);
            break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            close();
            break;
        case YAML_ALIAS_EVENT: {
            const auto found = anchors_.find(ownedText(event.data.alias.anchor));
            if (found == anchors_.end()) throwComposerError(text_, nullptr, {}, "found undefined alias", start);
            const Anchored& anchored = found->second;
            charge(anchored.count, anchored.bytes, start, Copy::alias);
            nodes_ += anchored.count;
            bytes_ += anchored.bytes;
            if (anchored.scalar) {
                addScalar(YAMLScalar(*anchored.scalar), start);
            } else {
                addNode(Node(*anchored.node), start);
            }
            break;
        }
        default:
            break;
        }
    }

    void open(bool isMapping, const yaml_char_t* anchor, const yaml_char_t* tag, YAMLNode::CollectionStyle style,
              YAMLPosition start) {
        if (stack_.size() >= maxYAMLDepth)
            throwComposerError(text_, nullptr, {}, "found too deeply nested collections", start);
        const auto kind = isMapping ? YAMLNode::Kind::Mapping : YAMLNode::Kind::Sequence;
        std::string tagText = ownedText(tag);
        const size_t tagBytes = tagText.size();
        stack_.push_back(Frame{builder_.collection(kind, std::move(tagText), style), isMapping, true,
                               ownedText(anchor), start, nodes_, bytes_, {}});
        ++nodes_;
        bytes_ += tagBytes;
    }

    void close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        if (frame.isMapping) checkKeys(frame);
        if (!frame.anchor.empty()) {
            const size_t count = nodes_ - frame.nodesBefore;
            const size_t bytes = bytes_ - frame.bytesBefore;
            charge(count, bytes, frame.start, Copy::anchor);
            anchors_.insert_or_assign(std::move(frame.anchor), Anchored{std::nullopt, frame.node, count, bytes});
        }
        addNode(std::move(frame.node), frame.start);
    }

    void addScalar(YAMLScalar&& scalar, YAMLPosition at) {
        if (!stack_.empty() && stack_.back().isMapping && stack_.back().expectingKey) {
            Frame& parent = stack_.back();
            parent.keys.push_back(Key{true, coreSchemaType(scalar), at});
            builder_.addKey(parent.node, std::move(scalar));
            parent.expectingKey = false;
            return;
        }
        addNode(builder_.scalar(std::move(scalar)), at);
    }

    void addNode(Node&& node, YAMLPosition at) {
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        Frame& parent = stack_.back();
        if (!parent.isMapping) {
            builder_.append(parent.node, std::move(node));
        } else if (parent.expectingKey) {
            if constexpr (!Builder::acceptsCollectionKeys) {
                throwComposerError(text_, nullptr, {}, "found a list or a map as a key, where only a text can be one",
                                   at);
            } else {
                parent.keys.push_back(Key{false, {}, at});
                builder_.addKey(parent.node, std::move(node));
            }
            parent.expectingKey = false;
        } else {
            builder_.setValue(parent.node, std::move(node));
            parent.expectingKey = true;
        }
    }

    void checkKeys(const Frame& frame) {
        if (frame.keys.size() < 2) return;
        std::vector<YAMLKeyRef> keys;
        keys.reserve(frame.keys.size());
        for (size_t i = 0; i < frame.keys.size(); ++i) {
            const Key& key = frame.keys[i];
            if (key.isScalar) keys.push_back({builder_.keyText(frame.node, i), key.type, key.at});
        }
        checkUniqueKeys(text_, keys);
    }

    // A %TAG directive's prefix is copied into the tag of every node that names
    // its handle, so a long prefix used often multiplies text as aliases do:
    // the bytes a tag holds beyond the text of its node count as copies.
    void chargeTagPrefix(size_t tagBytes, const yaml_event_t& event) {
        const size_t written = event.end_mark.index - event.start_mark.index;
        if (tagBytes > written) charge(0, tagBytes - written, position(event.start_mark), Copy::tagPrefix);
    }

    void charge(size_t count, size_t bytes, YAMLPosition at, Copy copy) {
        copied_ += count;
        copiedBytes_ += bytes;
        const bool byAlias = copy == Copy::alias;
        if (copied_ > maxCopiedYAMLNodes)
            throwComposerError(text_, nullptr, {},
                               byAlias ? "found too many nodes copied through aliases" : "found too many anchored nodes",
                               at);
        if (copiedBytes_ > maxCopiedYAMLBytes)
            throwComposerError(text_, nullptr, {},
                               copy == Copy::tagPrefix ? "found too much text copied through tag directives"
                               : byAlias               ? "found too much text copied through aliases"
                                                       : "found too much anchored text",
                               at);
    }

    std::string_view text_;
    yaml_parser_t parser_;
    Builder builder_;
    std::vector<Frame> stack_;
    std::optional<Node> root_;
    std::unordered_map<std::string, Anchored> anchors_;
    size_t nodes_ = 0;
    size_t bytes_ = 0;  // of every scalar text and tag so far, copies included
    size_t copied_ = 0;
    size_t copiedBytes_ = 0;
    size_t documents_ = 0;
    YAMLPosition firstDocument_;
};

} // namespace tovi::detail
