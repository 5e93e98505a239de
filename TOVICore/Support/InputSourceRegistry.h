#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// The input sources the system offers, kept in a JSON file: which bundles
// registered which sources, and which of them the user enabled. Registering a
// bundle lists its sources at once; nothing waits for a new log-in.
class InputSourceRegistry {
public:
    struct Source {
        std::string id;
        std::string bundleID;
        std::string bundlePath;
        bool enabled = false;

        bool operator==(const Source&) const = default;
    };

    // Statuses of registerBundle and enable.
    static constexpr int32_t ok = 0;
    static constexpr int32_t notFound = -1;  // no readable bundle, or an unknown source id
    static constexpr int32_t writeFailed = -2;
    // The file exists but can't be read or decoded: it is never written over;
    // it moves aside (keptCopy) and nothing is registered or enabled.
    static constexpr int32_t unreadable = -3;
    // An identifier or bundle path that isn't UTF-8 text, which the file can't hold.
    static constexpr int32_t invalidText = -4;

    // TOVI_INPUT_SOURCES_FILE when set and not empty, else
    // "Library/TOVI/input-sources.json" in the home folder.
    static std::filesystem::path defaultURL(const std::filesystem::path& home);

    explicit InputSourceRegistry(std::filesystem::path file) : file(std::move(file)) {}

    std::filesystem::path file;
    // Where this registry last kept an unreadable file: beside it as
    // "<name>.unreadable", "<name> 2.unreadable" and so on, never over an
    // earlier copy (the only one of another input method's entries).
    mutable std::optional<std::filesystem::path> keptCopy;

    // Every source, in registration order; none when the file is missing or
    // can't be decoded.
    std::vector<Source> sources() const;
    // The bundle's sources: only the enabled ones unless includeAll.
    std::vector<Source> list(const std::string& bundleID, bool includeAll) const;
    // Lists the bundle's own source (its CFBundleIdentifier) and one source per
    // input mode it declares (ComponentInputModeDict → tsInputModeListKey), not
    // enabled. Registering a bundle id again replaces its sources and keeps
    // "enabled" of the ids that remain.
    int32_t registerBundle(const std::filesystem::path& bundle);
    int32_t enable(const std::string& sourceID);

private:
    // Nothing when the file exists but can't be read or decoded.
    std::optional<std::vector<Source>> load() const;
    int32_t setAsideUnreadable() const;
    int32_t save(const std::vector<Source>& sources) const;
};

} // namespace tovi
