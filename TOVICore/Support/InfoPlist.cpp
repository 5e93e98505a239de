#include "TOVICore/Support/InfoPlist.h"

#include "TOVICore/Support/FileIO.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace tovi {

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

} // namespace

std::optional<InfoPlist> InfoPlist::read(const std::filesystem::path& bundle) {
    const auto data = readFileIfPresent(bundle / "Contents" / "Info.plist");
    if (!data || data->empty() || data->size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(data->data(), static_cast<uint32_t>(data->size()), &parsed);
    const Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;

    InfoPlist info;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root.get(), &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root.get(), iterator, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (key && plist_get_node_type(value) == PLIST_STRING) {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(value, &length);
            if (text) info.strings_[key] = std::string(text, length);
        }
        std::free(key);
    }
    std::free(iterator);
    return info;
}

std::optional<std::string> InfoPlist::string(const std::string& key) const {
    const auto found = strings_.find(key);
    if (found == strings_.end()) return std::nullopt;
    return found->second;
}

} // namespace tovi
