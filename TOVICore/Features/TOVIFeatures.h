#pragma once

#include "TOVICore/Features/ModifierHold.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// The feature switches and AI settings that the input method reads while the
// user types and the settings app edits, kept in "tovi/features.json" of the
// workspace. No deploy is needed: after saving a change the settings app posts
// `changedNotification` and a running input method reloads the record.
struct TOVIFeatures {
    // One of the user's own AI text actions.
    struct AIAction {
        std::string id;  // a UUID in upper-case text
        std::string name;
        std::string prompt;
        bool operator==(const AIAction&) const = default;
    };

    static constexpr std::string_view changedNotification = "app.brelt.tovi.features";

    bool usageStats = false;
    bool aiPolish = false;
    // "openai" (a compatible service) or "apple" (on the device) as the user
    // chose it; empty, and not written, while no provider was chosen.
    std::string aiProvider;
    std::string aiBaseURL = "https://api.openai.com/v1";
    std::string aiModel = "gpt-5-mini";
    std::string aiExtraJSON;           // a JSON object of extra request fields
    bool aiRemoteAllowed = false;      // may text be sent to the remote service
    bool panelMenuButton = true;
    ModifierHold::Key menuHoldKey = ModifierHold::Key::option;
    std::vector<AIAction> aiActions;
    bool draftLayer = false;
    int64_t draftAutoCommit = 0;       // seconds of quiet before a draft commits itself; 0 never
    bool traditional = false;
    bool asciiPunct = false;

    TOVIFeatures() = default;
    explicit TOVIFeatures(bool usageStats) : usageStats(usageStats) {}

    // The stored record; the default record when the file is missing or any
    // value in it is wrongly typed.
    static TOVIFeatures load(const TOVIPaths& paths);
    static std::filesystem::path file(const TOVIPaths& paths);
    // Whether load() would read these bytes of the file.
    static bool decodes(const std::string& bytes);
    // Writes every field. A file that can't be read as a record is first kept
    // beside it as "features.json.unreadable". Throws
    // std::filesystem::filesystem_error.
    void save(const TOVIPaths& paths) const;

    bool operator==(const TOVIFeatures&) const = default;
};

} // namespace tovi
