/*
 * Turns one release entry of the manifest into a typed value and back, and derives what an update
 * needs from it: the file to install, its address and whether the system is new enough. fromJSON
 * checks while it reads and throws on a bad field, so the product, version and file names it
 * returns are plain segments that url can join. toJSON writes the same keys that fromJSON reads,
 * so a stored release can be loaded again.
 */
#include "TOVICore/Maintenance/AppRelease.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONDecoding.h"

#include <stdexcept>

namespace tovi {

using nlohmann::json;
using namespace JSONDecoding;

namespace {

// The product, the version and a file's name are segments of the file's address,
// and the name a file in the download folder: "." or ".." would take the
// address out of the release's folder.
std::string plainSegment(const json& value, std::string_view key) {
    std::string segment = text(value, key);
    if (!isPlainFileName(segment)) invalid(key);
    return segment;
}

AppRelease::File fileFromJSON(const json& object, std::string_view key) {
    if (!object.is_object()) invalid(key);
    // The initializers run in order, so a bad name is reported before a bad size. The digest keeps
    // its letter case here.
    return {
        .name = requiredValue(object, "name", plainSegment),
        .size = optionalValue(object, "size", integer),
        .sha256 = optionalValue(object, "sha256", text),
    };
}

template <typename T>
void setIfPresent(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

} // namespace

AppRelease AppRelease::fromJSON(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("a release is not a JSON object");
    AppRelease release{
        .product = requiredValue(object, "product", plainSegment),
        .version = requiredValue(object, "version", plainSegment),
        .build = optionalValue(object, "build", integer),
        .date = optionalValue(object, "date", text),
        .prerelease = optionalValue(object, "prerelease", boolean),
        .notes = optionalValue(object, "notes", text),
        .minimumSystemVersion = optionalValue(object, "minimumSystemVersion", text),
        .defaultFile = optionalValue(object, "default", text),
    };
    const json& files = required(object, "files");
    if (!files.is_object()) invalid("files");
    // The map's keys serve for lookup and don't enter the address, so just the name inside each
    // entry has to be a plain segment.
    for (const auto& [key, value] : files.items()) release.files[key] = fileFromJSON(value, "files");
    return release;
}

json AppRelease::toJSON() const {
    json object = json::object();
    object["product"] = product;
    object["version"] = version;
    setIfPresent(object, "build", build);
    setIfPresent(object, "date", date);
    setIfPresent(object, "prerelease", prerelease);
    setIfPresent(object, "notes", notes);
    setIfPresent(object, "minimumSystemVersion", minimumSystemVersion);
    setIfPresent(object, "default", defaultFile);
    // Starting from an empty object makes a release without files write "files" as {}, which
    // fromJSON requires.
    json fileObjects = json::object();
    for (const auto& [key, file] : files) {
        json entry = {{"name", file.name}};
        setIfPresent(entry, "size", file.size);
        setIfPresent(entry, "sha256", file.sha256);
        fileObjects[key] = entry;
    }
    object["files"] = fileObjects;
    return object;
}

std::optional<AppRelease::File> AppRelease::installer() const {
    // "pkg" wins even when "default" names another file. A "default" whose key isn't in files
    // gives nothing.
    if (const auto pkg = files.find("pkg"); pkg != files.end()) return pkg->second;
    if (!defaultFile) return std::nullopt;
    if (const auto named = files.find(*defaultFile); named != files.end()) return named->second;
    return std::nullopt;
}

Url AppRelease::url(const File& file, const Url& base) const {
    Url url = base;
    for (const std::string& segment : {product, version, file.name}) url = url.appendingPathSegment(Url::percentEncoded(segment));
    return url;
}

bool AppRelease::supportsThisSystem(const OperatingSystemVersion& system) const {
    if (!minimumSystemVersion) return true;
    const AppVersion running(std::to_string(system.major) + "." + std::to_string(system.minor) + "." +
                             std::to_string(system.patch));
    // An equal version passes: 14.0.0 meets a minimum of 14.0.0, while 13.6.1 doesn't.
    return !(running < AppVersion(*minimumSystemVersion));
}

} // namespace tovi
