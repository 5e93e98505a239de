#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The text entries at the top level of a bundle's "Contents/Info.plist", in XML
// or binary form, and the input modes an input method bundle declares.
class InfoPlist {
public:
    // Nothing when the file is missing, unreadable, not a property list, or its
    // top level is not a dictionary.
    static std::optional<InfoPlist> read(const std::filesystem::path& bundle);

    // Nothing when the key is missing or its value is not text.
    std::optional<std::string> string(const std::string& key) const;
    // The keys of the "ComponentInputModeDict" → "tsInputModeListKey"
    // dictionary, sorted; empty when the bundle declares none.
    const std::vector<std::string>& inputModes() const { return inputModes_; }

private:
    std::map<std::string, std::string> strings_;
    std::vector<std::string> inputModes_;
};

} // namespace tovi
