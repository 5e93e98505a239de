/*
 * Turns YAML text into YAMLNode trees and trees back into text, both through libyaml. For reading,
 * YAMLComposer walks the parser's events and checks anchors, depth and repeated keys, while
 * NodeBuilder tells it how a YAMLNode is made and filled. For writing, Emitter walks the tree
 * recursively and hands libyaml one event after another, and the finished bytes collect in a
 * string. Tags and styles are kept when reading, but only the styles are passed on when writing.
 */
#include "TOVICore/Workspace/YAMLNode.h"

#include "TOVICore/Workspace/YAMLComposer.h"

#include <new>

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

// The policy YAMLComposer calls while it reads. A mapping grows in two steps: addKey appends a
// pair with a default node as its value, and setValue replaces the value of the last pair, so the
// two must alternate. For {a: 1} the pairs go from (a, empty) to (a, 1).
struct NodeBuilder {
    using Node = YAMLNode;
    // A pair's first member is a full YAMLNode, so a sequence or mapping can be a key; with false
    // the composer would throw on one.
    static constexpr bool acceptsCollectionKeys = true;

    static YAMLNode scalar(detail::YAMLScalar&& scalar) {
        return YAMLNode::scalar(std::move(scalar.text), scalar.style, std::move(scalar.tag));
    }
    static YAMLNode collection(YAMLNode::Kind kind, std::string tag, YAMLNode::CollectionStyle style) {
        YAMLNode node;
        node.kind = kind;
        node.tag = std::move(tag);
        node.collectionStyle = style;
        return node;
    }
    static void append(YAMLNode& sequence, YAMLNode&& item) { sequence.items.push_back(std::move(item)); }
    static void addKey(YAMLNode& mapping, detail::YAMLScalar&& key) {
        mapping.pairs.emplace_back(scalar(std::move(key)), YAMLNode());
    }
    static void addKey(YAMLNode& mapping, YAMLNode&& key) { mapping.pairs.emplace_back(std::move(key), YAMLNode()); }
    static void setValue(YAMLNode& mapping, YAMLNode&& value) { mapping.pairs.back().second = std::move(value); }
    // The index agrees with the composer's own key list because each addKey adds exactly one pair.
    // The view points into the mapping and lasts only while its pairs stay unchanged.
    static std::string_view keyText(const YAMLNode& mapping, size_t index) { return mapping.pairs[index].first.text; }
};

// libyaml's emitter, set up once with the system's settings.
class Emitter {
public:
    Emitter() {
        if (!yaml_emitter_initialize(&emitter_)) throw std::bad_alloc();
        // libyaml keeps the address of output_, so the Emitter must stay where it is; copying is
        // deleted below.
        yaml_emitter_set_output(&emitter_, &Emitter::write, &output_);
        yaml_emitter_set_canonical(&emitter_, 0);
        yaml_emitter_set_indent(&emitter_, 2);
        // A negative width means no limit, so long scalars aren't folded over several lines.
        yaml_emitter_set_width(&emitter_, -1);
        yaml_emitter_set_unicode(&emitter_, 1);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~Emitter() { yaml_emitter_delete(&emitter_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Serves one call per Emitter: it ends the stream and moves the output away.
    std::string emitDocument(const YAMLNode& root) {
        yaml_event_t event;
        yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
        emit(event);
        // The last argument makes the document start implicit, which leaves out the "---" line;
        // the end event below does the same for "...".
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        emit(event);
        emitNode(root);
        yaml_document_end_event_initialize(&event, 1);
        emit(event);
        yaml_stream_end_event_initialize(&event);
        emit(event);
        if (!yaml_emitter_flush(&emitter_)) fail();
        return std::move(output_);
    }

private:
    // libyaml's write callback; 1 reports success, and 0 would make the emitter fail.
    static int write(void* data, unsigned char* buffer, size_t size) {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return 1;
    }

    [[noreturn]] void fail() {
        if (emitter_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
        throw YAMLEmitterError(emitter_.problem ? emitter_.problem : "unknown emitter problem");
    }

    // libyaml takes over the event whether or not this succeeds, so the callers never delete it
    // and can reuse one variable.
    void emit(yaml_event_t& event) {
        if (!yaml_emitter_emit(&emitter_, &event)) fail();
    }

    void emitNode(const YAMLNode& node) {
        yaml_event_t event;
        switch (node.kind) {
        case YAMLNode::Kind::Scalar:
            // Both implicit flags are 1, so no tag is needed for either plain or quoted style. The
            // style alone then carries the difference between 1 and '1'.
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
        return YAML_ANY_SCALAR_STYLE;
    }

    static yaml_sequence_style_t sequenceStyle(YAMLNode::CollectionStyle style) {
        if (style == YAMLNode::CollectionStyle::Block) return YAML_BLOCK_SEQUENCE_STYLE;
        if (style == YAMLNode::CollectionStyle::Flow) return YAML_FLOW_SEQUENCE_STYLE;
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
    // The temporary composer lives until compose() has moved the tree out, so the result doesn't
    // depend on it.
    return detail::YAMLComposer<NodeBuilder>(text).compose();
}

std::string emitYAML(const YAMLNode& root) {
    return Emitter().emitDocument(root);
}

} // namespace tovi
