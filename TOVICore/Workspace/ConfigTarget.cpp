/*
 * Translates between configuration targets and the names that stand for them in settings, patch
 * files and built configurations, where only a schema's names depend on an id.
 */
#include "TOVICore/Workspace/ConfigTarget.h"

#include "TOVICore/Support/FileIO.h"

#include <climits>

namespace tovi {

std::optional<ConfigTarget> ConfigTarget::fromFile(std::string_view file,
                                                   const std::optional<std::string>& schemaID) {
    if (file == "default") return defaultConfig();
    if (file == "frontend" || file == "tovi" || file == "squirrel") return frontend();
    if (file == "schema" && schemaID) return schema(*schemaID);
    // "schema" without an id ends here too, just like an unknown word.
    return std::nullopt;
}

bool ConfigTarget::isUsableSchemaID(std::string_view schemaID) {
    // The longest name made of an id: the temporary file in which its managed
    // patch file is written, "." + id + ".custom.yaml.XXXXXX".
    constexpr size_t longestAddition = std::string_view("..custom.yaml.XXXXXX").size();
    // The addition is 20 bytes, so with a NAME_MAX of 255 an id of 235 bytes passes and one of 236
    // fails.
    return isPlainFileName(schemaID) && schemaID.size() + longestAddition <= NAME_MAX;
}

ConfigTarget ConfigTarget::fromCustomName(std::string_view customName) {
    // Fewer words are special than in fromFile: "frontend" and "squirrel" are ordinary schema ids
    // here.
    if (customName == "default") return defaultConfig();
    if (customName == "tovi") return frontend();
    return schema(std::string(customName));
}

std::string ConfigTarget::configID() const {
    switch (kind_) {
    case Kind::Default: return "default";
    case Kind::Frontend: return "tovi";
    case Kind::Schema: break;
    }
    return schemaID_ + ".schema";
}

std::string ConfigTarget::customName() const {
    switch (kind_) {
    case Kind::Default: return "default";
    case Kind::Frontend: return "tovi";
    case Kind::Schema: break;
    }
    return schemaID_;
}

} // namespace tovi
