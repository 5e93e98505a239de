/*
 * Carries setting changes into store_ and the saved features, and reads back schemas, switches and
 * language models for display. Settings writes first ask readyToWrite(), then either mark changes
 * as pending or set the last error, and raise revision_ even when refused. Feature changes are
 * saved separately, announced on the session bus, and then copied into the schemas' starting
 * states where script or punctuation changed. Frontend detection runs on a worker thread, and its
 * result is dropped if a status was set in the meantime.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/Futures.h"

#include "TOVICore/Maintenance/WorkspaceAdoption.h"
#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/Support/FileError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tovi {

namespace {

// The last part of this path must equal userSchemeID: customizeScheme stores the colours here and
// makes the selection keys name that id.
constexpr std::string_view userSchemeKey = "preset_color_schemes/tovi_custom";
constexpr std::string_view userSchemeID = "tovi_custom";
constexpr std::array<std::string_view, 2> schemeSelectionKeys = {"style/color_scheme", "style/color_scheme_dark"};

// Looked up by exact switch name in availableSwitches. A switch that is not listed takes its title
// from its own states, or failing that from its name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> switchTitles = {{
    {"ascii_mode", "中英文"},
    {"full_shape", "全角"},
    {"ascii_punct", "英文标点"},
    {"traditionalization", "繁体"},
    {"emoji", "Emoji"},
    {"search_single_char", "单字优先"},
    {"simplification", "简化字"},
}};

// The user scheme itself and the keys beneath it; another scheme whose id
// merely begins the same ("tovi_custom_night") is not part of it.
bool isUserSchemeKey(std::string_view key) {
    // Indexing past the prefix is in range, because a key that starts with the prefix and is not
    // equal to it must be longer. For "preset_color_schemes/tovi_custom/back_color" the next
    // character is '/', so it belongs; for "tovi_custom_night" it is '_', so it does not.
    return key == userSchemeKey || (key.starts_with(userSchemeKey) && key[userSchemeKey.size()] == '/');
}

ConfigValue schemeMap(const PanelTheme& theme) {
    // Holds pointers into theme, so the table must not outlive this call.
    const std::array<std::pair<const char*, const ThemeColor*>, 13> colors = {{
        {"back_color", &theme.backColor},
        {"border_color", &theme.borderColor},
        {"preedit_back_color", &theme.preeditBackColor},
        {"text_color", &theme.textColor},
        {"hilited_text_color", &theme.hilitedTextColor},
        {"hilited_back_color", &theme.hilitedBackColor},
        {"candidate_text_color", &theme.candidateTextColor},
        {"comment_text_color", &theme.commentTextColor},
        {"label_color", &theme.labelColor},
        {"hilited_candidate_back_color", &theme.hilitedCandidateBackColor},
        {"hilited_candidate_text_color", &theme.hilitedCandidateTextColor},
        {"hilited_comment_text_color", &theme.hilitedCommentTextColor},
        {"hilited_candidate_label_color", &theme.hilitedCandidateLabelColor},
    }};
    // The declared format has to match argbString() below, or the same digits would be read with
    // their channels in another order.
    ConfigValue::Map entries{{"name", "我的配色"}, {"author", "TOVI Settings"}, {"color_format", "argb"}};
    for (const auto& [key, color] : colors) entries.emplace_back(key, color->argbString());
    return ConfigValue::map(std::move(entries));
}


// A regular, non-empty file (not a link to one) named "*.gram".
bool isLanguageModel(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.path().extension() != ".gram") return false;
    // symlink_status looks at the entry itself; status would follow a link and report the type of
    // its target.
    if (entry.symlink_status(error).type() != fs::file_type::regular || error) return false;
    // On failure file_size returns the largest possible value, so the error has to be tested as
    // well as the size.
    const auto size = entry.file_size(error);
    return !error && size > 0;
}

// The base URL's host as sent: nothing when the text is no URL or has no host.
std::optional<QString> hostOf(const std::string& baseURL) {
    // Only the host is compared by updateFeatures, so a new port or path on the same host keeps
    // the permission, while another host withdraws it.
    const QUrl url(QString::fromStdString(baseURL));
    if (!url.isValid()) return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) return std::nullopt;
    return host;
}

// What a refused write of a batch means for the user.
std::string writeFailure(const SettingsStore::WriteError& error) {
    switch (error.kind()) {
    case SettingsStore::WriteError::Kind::UnknownTarget:
        return "现在没有可写入的位置（输入方案可能还没有部署过，部署一次后再试）";
    case SettingsStore::WriteError::Kind::OutOfRange:
        return "取值超出允许的范围";
    case SettingsStore::WriteError::Kind::UnknownList:
        return "要修改的列表还没有部署过，部署一次后再试";
    default:
        return error.what();
    }
}

} // namespace

// Common frame for single writes. The pending flag is set only after write() returns, so a write
// that throws leaves it as it was and shows its message instead. Callers need not raise revision_
// themselves, since each way through here does.
void SettingsModel::recordWrite(const std::function<void()>& write) {
    if (!readyToWrite()) return setRevision(revision_ + 1);
    try {
        write();
        setHasPendingChanges(true);
        clearErrorAfterWrite();
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
}

void SettingsModel::postFeaturesChanged() const {
    // The signal carries two arguments, the notification's name and an empty map; clearUsageStats
    // sends the same shape, and listeners tell the two apart by the name.
    QDBusMessage posted =
        QDBusMessage::createSignal(kNotificationObjectPath, kNotificationInterface, kNotificationMember);
    posted << QString::fromUtf8(TOVIFeatures::changedNotification) << QVariantMap();
    QDBusConnection::sessionBus().send(posted);
}

void SettingsModel::set(const ConfigValue& value, const SettingCatalog::Setting& setting) {
    recordWrite([&] { store_.set(value, setting); });
}

// Tries each change on its own, so one refusal does not stop the rest. With three changes of which
// the second is refused, two are stored, the changes are marked pending, the error says 2 written
// and 1 not, and 2 is returned.
int SettingsModel::setAll(const std::vector<std::pair<ConfigValue, SettingCatalog::Setting>>& changes) {
    if (!readyToWrite()) {
        setRevision(revision_ + 1);
        return 0;
    }
    int written = 0;
    std::vector<std::string> failures;
    for (const auto& [value, setting] : changes) {
        try {
            store_.set(value, setting);
            ++written;
        } catch (const SettingsStore::WriteError& error) {
            failures.push_back(setting.title + "：" + writeFailure(error));
        } catch (const std::exception& error) {
            failures.push_back(setting.title + "：" + userFacingDescription(error));
        }
    }
    if (written > 0) setHasPendingChanges(true);
    if (!failures.empty()) {
        std::string text = std::to_string(written) + " 项修改已写入，" + std::to_string(failures.size()) + " 项未写入：";
        // The separator goes before each failure except the first.
        for (size_t i = 0; i < failures.size(); ++i) text += (i ? "；" : "") + failures[i];
        setLastError(text);
        errorAwaitsDismissal_ = true;
    } else if (written > 0) {
        // Reached only when something was written and nothing failed. An empty batch skips both
        // branches and leaves the present error standing.
        clearErrorAfterWrite();
    }
    setRevision(revision_ + 1);
    return written;
}

void SettingsModel::reset(const SettingCatalog::Setting& setting) {
    recordWrite([&] { store_.reset(setting); });
}

void SettingsModel::setEnabledSchemas(const std::vector<std::string>& schemaIDs) {
    recordWrite([&] {
        // Has to be read before the new list is stored, as it is what shows which schemas are new.
        // Going from {a, b} to {b, c} gives added = {c}; b keeps the starting states it has.
        const std::vector<std::string> before = store_.pendingSchemas();
        store_.setEnabledSchemas(schemaIDs);
        // A schema enabled now starts as the general pane's choices say.
        std::vector<std::string> added;
        for (const std::string& id : schemaIDs)
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        const TOVIFeatures features = TOVIFeatures::load(paths_);
        // The script choice is written for new schemas whether it is on or off. Punctuation is
        // written only when asciiPunct is on, otherwise the schema keeps its own default.
        writeStartingStates(features, true, features.asciiPunct, added);
    });
}

std::vector<std::string> SettingsModel::schemasToBuild() const {
    // Until the takeover records the folder's own list, the store knows only
    // what the frontend built, nothing in a folder it never built.
    if (WorkspaceAdoption::isForeign(paths_))
        if (std::vector<std::string> own = SettingsStore::existingSchemaList(paths_.userDataDir); !own.empty())
            return own;
    return store_.pendingSchemas();
}

void SettingsModel::customizeScheme(const PanelTheme& theme) {
    ConfigValue scheme = schemeMap(theme);
    recordWrite([&] {
        // Scheme and selection change in one update of the generated layer. The callback moves
        // scheme out, so it is good for a single run.
        store_.layers().updateGenerated(ConfigTarget::frontend(), [&](ConfigLayers::Entries& entries) {
            // Keys beneath the scheme go too; otherwise an earlier override of a single colour
            // could remain beside the new map.
            std::erase_if(entries, [](const ConfigValue::Entry& entry) { return isUserSchemeKey(entry.key); });
            entries.emplace_back(std::string(userSchemeKey), std::move(scheme));
            // Old selections are removed before the new ones are appended, so each key occurs
            // once. Light and dark then both name the user scheme.
            std::erase_if(entries, [](const ConfigValue::Entry& entry) {
                return std::find(schemeSelectionKeys.begin(), schemeSelectionKeys.end(), entry.key) !=
                       schemeSelectionKeys.end();
            });
            for (std::string_view key : schemeSelectionKeys)
                entries.emplace_back(std::string(key), std::string(userSchemeID));
        });
    });
}

// Applies change to a copy and compares it with what was loaded. When nothing differs it returns
// without saving, signalling or raising revision_.
void SettingsModel::updateFeatures(std::function<void(TOVIFeatures&)> change) {
    const TOVIFeatures old = TOVIFeatures::load(paths_);
    TOVIFeatures features = old;
    change(features);
    // Permission to send text to a remote service was given for one host only.
    if (hostOf(features.aiBaseURL) != hostOf(old.aiBaseURL)) features.aiRemoteAllowed = false;
    if (features == old) return;
    if (!readyToWrite()) return setRevision(revision_ + 1);
    try {
        // Saved before the signal goes out, so a listener that loads the features on hearing it
        // finds the new values. If saving throws, neither the signal nor the starting states
        // follow.
        features.save(paths_);
        postFeaturesChanged();
        writeStartingStates(features, old.traditional != features.traditional, old.asciiPunct != features.asciiPunct,
                            store_.pendingSchemas());
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
}

// Does not catch errors; both callers run it inside a try that turns them into the last error.
// With both flags false, as after a change to usageStats alone, no schema is touched and the
// pending flag stays as it is.
void SettingsModel::writeStartingStates(const TOVIFeatures& features, bool script, bool punctuation,
                                        const std::vector<std::string>& schemaIDs) {
    if (schemaIDs.empty() || (!script && !punctuation)) return;
    // What the desktop's RIME frontend starts with is the schemas' own switches.
    if (script) store_.setStartingScript(features.traditional, schemaIDs);
    if (punctuation) store_.setStartingASCIIPunctuation(features.asciiPunct, schemaIDs);
    setHasPendingChanges(true);
}

void SettingsModel::setUsageStats(bool enabled) {
    updateFeatures([enabled](TOVIFeatures& features) { features.usageStats = enabled; });
}

std::vector<std::pair<std::string, std::string>> SettingsModel::availableSwitches() const {
    // The main schema as the next deploy makes it; until that schema is built
    // (its deploy still to come, or failed) the one deployed last.
    std::vector<std::string> mainSchemas;
    if (const auto pending = reader().pendingSchemas(); !pending.empty()) mainSchemas.push_back(pending.front());
    if (const auto deployed = reader().primarySchema()) mainSchemas.push_back(*deployed);
    // Declared outside the loop because list points into it and is still read after the loop ends.
    std::optional<ConfigValue> built;
    const ConfigValue::List* list = nullptr;
    for (const std::string& schema : mainSchemas) {
        built = reader().built(ConfigTarget::schema(schema));
        const ConfigValue* switches = built ? (*built)["switches"] : nullptr;
        // Stops at the first schema that has a list of switches. A schema that is not built, or
        // has none, leaves list null and the next candidate is tried.
        if ((list = switches ? switches->listValue() : nullptr)) break;
    }
    if (!list) return {};

    std::vector<std::pair<std::string, std::string>> result;
    for (const ConfigValue& element : *list) {
        const ConfigValue* name = element["name"];
        // RIME also allows switches that are groups of options without a name; these are skipped.
        if (!name || name->kind() != ConfigValue::Kind::String) continue;
        const std::string switchName = *name->stringValue();
        // The last text state usually names the switch when on: for an unlisted switch with states
        // 关 and 开 the title is 开.
        std::optional<std::string> lastState;
        if (const ConfigValue* states = element["states"]; states && states->listValue()) {
            for (const ConfigValue& state : *states->listValue())
                if (state.kind() == ConfigValue::Kind::String) lastState = state.stringValue();
        }
        const auto titled = std::find_if(switchTitles.begin(), switchTitles.end(),
                                         [&](const auto& entry) { return entry.first == switchName; });
        std::string title = titled != switchTitles.end() ? std::string(titled->second) : lastState.value_or(switchName);
        result.emplace_back(switchName, std::move(title));
    }
    return result;
}

std::vector<std::string> SettingsModel::gramModels() const {
    std::vector<fs::path> folders{paths_.userDataDir};
    if (paths_.sharedDataDir) folders.push_back(*paths_.sharedDataDir);
    // The set sorts the names and merges duplicates, so a model present in both folders is listed
    // once.
    std::set<std::string> names;
    for (const fs::path& folder : folders) {
        std::error_code error;
        // With an error code given, a missing or unreadable folder adds no names instead of
        // throwing.
        fs::directory_iterator it(folder, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error))
            if (isLanguageModel(*it)) names.insert(it->path().stem().string());
    }
    return {names.begin(), names.end()};
}

void SettingsModel::setFrontendStatus(std::optional<FrontendStatus> status) {
    // Newer than what a detection running now will find.
    ++frontendStatusSets_;
    assign(frontendStatus_, std::move(status), &SettingsModel::frontendStatusChanged);
}

// Runs one detection at a time. Calls made during a run are merged: three of them lead to one
// further run, not three.
void SettingsModel::refreshFrontendStatus() {
    if (detectingFrontend_) {
        detectFrontendAgain_ = true;
        return;
    }
    detectingFrontend_ = true;
    // The function is copied into the task, so the worker does not reach into the model. It must
    // be fit to run off the calling thread.
    const QFuture<std::optional<FrontendStatus>> detected = QtConcurrent::run([detect = detectFrontend] {
        // A detection that fails as a whole leaves the last status.
        try {
            return std::optional(detect());
        } catch (const std::exception&) {
            return std::optional<FrontendStatus>();
        }
    });
    // Captures the count as it was at the start. If that was 4 and setFrontendStatus has since
    // made it 5, the result is dropped.
    whenFinished(detected, this, [this, detected, sets = frontendStatusSets_] {
        detectingFrontend_ = false;
        if (const auto status = detected.result(); status && sets == frontendStatusSets_)
            assign(frontendStatus_, status, &SettingsModel::frontendStatusChanged);
        // The repeat flag is cleared before starting again, and detectingFrontend_ is already
        // false; otherwise the call would only ask for another repeat.
        if (std::exchange(detectFrontendAgain_, false)) refreshFrontendStatus();
    });
}

} // namespace tovi
