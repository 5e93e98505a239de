#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// One node of a YAML document: a scalar, a sequence or a mapping. Anchors and
// aliases don't survive parsing; an alias becomes a copy of its node.
struct YAMLNode {
    enum class Kind { Scalar, Sequence, Mapping };
    enum class ScalarStyle { Any, Plain, SingleQuoted, DoubleQuoted, Literal, Folded };
    enum class CollectionStyle { Any, Block, Flow };

    Kind kind = Kind::Scalar;
    std::string text;  // scalars
    std::string tag;   // as resolved by the parser ("tag:yaml.org,2002:str"); empty when none
    ScalarStyle scalarStyle = ScalarStyle::Any;
    CollectionStyle collectionStyle = CollectionStyle::Any;
    std::vector<YAMLNode> items;                        // sequences
    std::vector<std::pair<YAMLNode, YAMLNode>> pairs;   // mappings, in document order

    static YAMLNode scalar(std::string text, ScalarStyle style = ScalarStyle::Any, std::string tag = {});
    static YAMLNode sequence(std::vector<YAMLNode> items = {});
    static YAMLNode mapping(std::vector<std::pair<YAMLNode, YAMLNode>> pairs = {});

    bool operator==(const YAMLNode& other) const = default;
};

// The root node of the single document of a UTF-8 YAML stream; nothing when
// the stream holds no document. Throws YAMLError (declared in ConfigValue.h)
// with a message naming the line and column of the problem.
std::optional<YAMLNode> parseYAML(std::string_view text);

// The YAML text of a node tree, written the one way every YAML file of the
// system is written: block style, indent 2, no line wrapping, Unicode as is,
// "\n" line breaks, no document markers and no tags. Throws YAMLEmitterError.
std::string emitYAML(const YAMLNode& root);

} // namespace tovi
