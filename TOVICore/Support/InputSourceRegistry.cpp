/*
 * Keeps the list of input sources in a JSON file and holds no copy in memory: a query decodes the
 * file afresh, and a change loads the whole list, edits it and saves all of it. load() tells a
 * missing file, which is an empty list, from one it can't decode, which is nothing. Queries treat
 * both as empty, while changes stop at the second and move the file aside.
 */
#include "TOVICore/Support/InputSourceRegistry.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/InfoPlist.h"
#include "TOVICore/Support/JSONDecoding.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tovi {

namespace fs = std::filesystem;
using nlohmann::json;
using Source = InputSourceRegistry::Source;

fs::path InputSourceRegistry::defaultURL(const fs::path& home) {
    const char* file = std::getenv("TOVI_INPUT_SOURCES_FILE");
    if (file && *file) return file;
    return home / "Library/TOVI/input-sources.json";
}

std::optional<std::vector<Source>> InputSourceRegistry::load() const {
    // A missing file must not look like a damaged one: the empty list lets a first registration go
    // on to save, where nullopt would end it as unreadable.
    if (!itemExists(file)) return std::vector<Source>{};
    const auto text = readFileIfPresent(file);
    if (!text) return std::nullopt;
    try {
        const json document = json::parse(*text);
        const json& list = JSONDecoding::required(document, "sources");
        if (!list.is_array()) JSONDecoding::invalid("sources");
        std::vector<Source> sources;
        for (const json& entry : list) {
            using namespace JSONDecoding;
            // One malformed entry fails the whole load instead of being left out, since the next
            // save would then write the list without it.
            sources.push_back({requiredValue(entry, "id", JSONDecoding::text),
                               requiredValue(entry, "bundleID", JSONDecoding::text),
                               requiredValue(entry, "bundlePath", JSONDecoding::text),
                               requiredValue(entry, "enabled", boolean)});
        }
        return sources;
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::vector<Source> InputSourceRegistry::sources() const { return load().value_or(std::vector<Source>{}); }

std::vector<Source> InputSourceRegistry::list(const std::string& bundleID, bool includeAll) const {
    std::vector<Source> listed = sources();
    std::erase_if(listed, [&](const Source& source) {
        return source.bundleID != bundleID || (!includeAll && !source.enabled);
    });
    return listed;
}

int32_t InputSourceRegistry::registerBundle(const fs::path& bundle) {
    const auto info = InfoPlist::read(bundle);
    const auto bundleID = info ? info->string("CFBundleIdentifier") : std::nullopt;
    if (!bundleID) return notFound;
    // The bundle's own id comes first, then its modes in sorted order.
    std::vector<std::string> ids = {*bundleID};
    ids.insert(ids.end(), info->inputModes().begin(), info->inputModes().end());
    fs::path bundlePath = fs::absolute(bundle).lexically_normal();
    // A trailing slash leaves an empty file name after normalizing: "/opt/Foo.app/" becomes
    // "/opt/Foo.app" here, so both spellings are stored alike. A bare root has no relative path
    // and stays as it is.
    if (!bundlePath.has_filename() && bundlePath.has_relative_path()) bundlePath = bundlePath.parent_path();
    // The file is JSON, which holds only UTF-8 text.
    if (!isValidUTF8(bundlePath.native()) ||
        !std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return isValidUTF8(id); }))
        return invalidText;

    const auto loaded = load();
    if (!loaded) return setAsideUnreadable();
    std::vector<Source> all = *loaded;
    std::vector<Source> added;
    for (const std::string& id : ids) {
        const auto old = std::find_if(all.begin(), all.end(), [&](const Source& source) {
            return source.bundleID == *bundleID && source.id == id;
        });
        // Looked up before the old entries are erased below. With A and B enabled before and A and
        // C declared now, A stays enabled, C starts disabled and B disappears.
        added.push_back({id, *bundleID, bundlePath.string(), old != all.end() && old->enabled});
    }
    std::erase_if(all, [&](const Source& source) { return source.bundleID == *bundleID; });
    // A bundle registered again moves to the end of the list; the others keep their order.
    all.insert(all.end(), added.begin(), added.end());
    return save(all);
}

int32_t InputSourceRegistry::enable(const std::string& sourceID) {
    const auto loaded = load();
    if (!loaded) return setAsideUnreadable();
    std::vector<Source> all = *loaded;
    // The match is by source id alone, so if two bundles list the same id, the earlier entry is
    // enabled.
    const auto source = std::find_if(all.begin(), all.end(), [&](const Source& s) { return s.id == sourceID; });
    if (source == all.end()) return notFound;
    source->enabled = true;
    return save(all);
}

// Saving over a file that couldn't be read would drop every other input
// method's sources: its bytes are kept aside for the user instead.
int32_t InputSourceRegistry::setAsideUnreadable() const {
    try {
        const fs::path kept = claimUnusedName(file.parent_path(), file.filename().string(), ".unreadable");
        // Once the file has moved, the next load finds none and starts from an empty list, so a
        // repeated registration can succeed.
        fs::rename(file, kept);
        // Set only after the rename has succeeded; on failure it keeps its earlier value.
        keptCopy = kept;
    } catch (const std::exception&) {
        // Left in place: nothing is written over it either.
    }
    return unreadable;
}

int32_t InputSourceRegistry::save(const std::vector<Source>& sources) const {
    // An explicit array keeps "sources" a list even with no entries; a default json would be
    // written as null, which load() refuses.
    json list = json::array();
    for (const Source& source : sources)
        list.push_back({{"id", source.id},
                        {"bundleID", source.bundleID},
                        {"bundlePath", source.bundlePath},
                        {"enabled", source.enabled}});
    try {
        writeFileAtomically(file, encodeJSON(json{{"sources", list}}));
        return ok;
    } catch (const std::exception&) {
        return writeFailed;
    }
}

} // namespace tovi
