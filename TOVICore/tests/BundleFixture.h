#pragma once

#include "TOVICore/tests/TestSupport.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovi::test {

using PlistValue = std::variant<std::string, int64_t>;
enum class PlistFormat { xml, binary };

// Writes a bundle folder whose "Contents/Info.plist" holds the given entries,
// in libplist's XML or binary form; input modes go under
// "ComponentInputModeDict" → "tsInputModeListKey", as an input method declares them.
inline void writeBundle(const std::filesystem::path& bundle,
                        const std::vector<std::pair<std::string, PlistValue>>& entries, PlistFormat format,
                        const std::vector<std::string>& inputModes = {}) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) {
        if (const auto* text = std::get_if<std::string>(&value)) plist_dict_set_item(dict, key.c_str(), plist_new_string(text->c_str()));
        else plist_dict_set_item(dict, key.c_str(), plist_new_uint(static_cast<uint64_t>(std::get<int64_t>(value))));
    }
    if (!inputModes.empty()) {
        plist_t modes = plist_new_dict();
        for (const std::string& mode : inputModes) {
            plist_t declaration = plist_new_dict();
            plist_dict_set_item(declaration, "tsInputModeScriptKey", plist_new_string("smSimpChinese"));
            plist_dict_set_item(modes, mode.c_str(), declaration);
        }
        plist_t component = plist_new_dict();
        plist_dict_set_item(component, "tsInputModeListKey", modes);
        plist_dict_set_item(dict, "ComponentInputModeDict", component);
    }
    char* data = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml) plist_to_xml(dict, &data, &length);
    else plist_to_bin(dict, &data, &length);
    writeFile(bundle / "Contents" / "Info.plist", std::string(data, length));
    std::free(data);
    plist_free(dict);
}

// The input method bundle as it is installed: its identifier, versions and
// its Simplified-Chinese input mode.
inline void writeTOVIBundle(const std::filesystem::path& bundle, const std::string& version, const std::string& build,
                            PlistFormat format = PlistFormat::xml) {
    writeBundle(bundle,
                {{"CFBundleIdentifier", std::string("app.brelt.inputmethod.tovi")},
                 {"CFBundleShortVersionString", version},
                 {"CFBundleVersion", build}},
                format, {"app.brelt.inputmethod.tovi.hans"});
}

} // namespace tovi::test
