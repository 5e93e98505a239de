/*
 * Reads a bundle's Contents/Info.plist with libplist and keeps two things: the string values at
 * the top level and the sorted names of the input modes. read() parses the data, passes it through
 * XML and parses it again, then walks the dictionaries with forEachItem. Data that does not yield
 * a dictionary gives no result. Everything kept is copied, so lookups need no plist nodes.
 */
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/SharedLibrary.h"

#include "TOVICore/Support/FileIO.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace tovi {

namespace {

// Frees a whole tree from its root. Nodes reached through the root are borrowed and must not be
// freed on their own.
struct PlistFree {
    void operator()(void* node) const { TOVI_LIBRARY_FUNCTION(plist, plist_free)(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// `body` must copy a key it wants to keep, because the key is freed as soon as `body` returns.
void forEachItem(plist_t dict, const std::function<void(const char* key, plist_t value)>& body) {
    plist_dict_iter iterator = nullptr;
    TOVI_LIBRARY_FUNCTION(plist, plist_dict_new_iter)(dict, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        TOVI_LIBRARY_FUNCTION(plist, plist_dict_next_item)(dict, iterator, &key, &value);
        // A missing value marks the end of the dictionary.
        if (!value) {
            std::free(key);
            break;
        }
        if (key) body(key, value);
        std::free(key);
    }
    std::free(iterator);
}

// The dictionary under the key of a dictionary; nothing for another type.
plist_t dictionaryItem(plist_t dict, const char* key) {
    const plist_t item = TOVI_LIBRARY_FUNCTION(plist, plist_dict_get_item)(dict, key);
    return item && TOVI_LIBRARY_FUNCTION(plist, plist_get_node_type)(item) == PLIST_DICT ? item : nullptr;
}

} // namespace

std::optional<InfoPlist> InfoPlist::read(const std::filesystem::path& bundle) {
    const auto data = readFileIfPresent(bundle / "Contents" / "Info.plist");
    // libplist takes the size as a 32-bit number; the cast below would cut a larger one short.
    if (!data || data->empty() || data->size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    TOVI_LIBRARY_FUNCTION(plist, plist_from_memory)(data->data(), static_cast<uint32_t>(data->size()), &parsed);
    const Plist read(parsed);
    if (!read || TOVI_LIBRARY_FUNCTION(plist, plist_get_node_type)(read.get()) != PLIST_DICT) return std::nullopt;
    // A key holding a NUL character makes libplist abort the process when the
    // key is read. Written as XML and read back, every key ends at its first NUL.
    char* xml = nullptr;
    uint32_t length = 0;
    TOVI_LIBRARY_FUNCTION(plist, plist_to_xml)(read.get(), &xml, &length);
    if (!xml) return std::nullopt;
    parsed = nullptr;
    TOVI_LIBRARY_FUNCTION(plist, plist_from_xml)(xml, length, &parsed);
    // `root` is a tree of its own, so the XML text is no longer needed, whether or not parsing
    // worked.
    TOVI_LIBRARY_FUNCTION(plist, plist_to_xml_free)(xml);
    const Plist root(parsed);
    if (!root || TOVI_LIBRARY_FUNCTION(plist, plist_get_node_type)(root.get()) != PLIST_DICT) return std::nullopt;

    InfoPlist info;
    forEachItem(root.get(), [&](const char* key, plist_t value) {
        if (TOVI_LIBRARY_FUNCTION(plist, plist_get_node_type)(value) != PLIST_STRING) return;
        uint64_t length = 0;
        // The text belongs to the node, so it is copied before `root` is freed.
        const char* text = TOVI_LIBRARY_FUNCTION(plist, plist_get_string_ptr)(value, &length);
        if (text) info.strings_[key] = std::string(text, length);
    });
    if (const plist_t modes = dictionaryItem(root.get(), "ComponentInputModeDict")) {
        if (const plist_t list = dictionaryItem(modes, "tsInputModeListKey")) {
            forEachItem(list, [&](const char* key, plist_t) { info.inputModes_.emplace_back(key); });
            // Makes the result independent of the order in the file.
            std::sort(info.inputModes_.begin(), info.inputModes_.end());
        }
    }
    return info;
}

std::optional<std::string> InfoPlist::string(const std::string& key) const {
    const auto found = strings_.find(key);
    if (found == strings_.end()) return std::nullopt;
    return found->second;
}

} // namespace tovi
