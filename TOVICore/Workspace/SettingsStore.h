#pragma once

#include "TOVICore/Workspace/ConfigLayers.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Support/Error.h"
#include "TOVICore/Workspace/SettingCatalog.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// The one place where catalogue settings are read and written. Reads give the
// value in force (generated layer, then the last deploy's built configuration,
// then the frontend preview for "style/tovi/" paths, then the catalogue
// default); writes go into the target's generated layer through ConfigLayers,
// which regenerates the managed patch file and records the configuration for
// the next deploy. Nothing is cached: every call reads the workspace afresh,
// except through readingEachFileOnce().
//
// Its members are spread over several files: the settings themselves here
// (SettingsStore.cpp), the schema list, per-application options and
// installation facts in SettingsStoreWorkspace.cpp, the language-model setting
// in SettingsStoreLanguageModel.cpp, the phrase tables in SettingsStorePhrases.cpp.
class SettingsStore {
public:
    using Setting = SettingCatalog::Setting;
    using SchemaID = std::optional<std::string>;  // nothing: the primary schema

    // English texts, but for unsafe text and fractions: the settings application shows them as they are.
    class WriteError : public Error {
    public:
        enum class Kind { UnknownTarget, OutOfRange, UnknownList, UnsafeText, NotAccepted };

        static WriteError unknownTarget(std::string settingID);  // "no config target for setting <id>"
        static WriteError outOfRange(std::string settingID);     // "value out of range for <id>"
        // "no deployed list for setting <id>; deploy first"
        static WriteError unknownList(std::string settingID);
        // "「<title>」不能含有控制字符…": text that would break every deploy or
        // show other than it reads.
        static WriteError unsafeText(std::string settingID, std::string_view title);
        // "「<title>」（<id>）只接受 1 到 10 之间的整数，未保存": a value that
        // isn't of the setting's kind (a fraction for an integer setting
        // included), which librime would silently replace by its default.
        static WriteError notAccepted(const SettingCatalog::Setting& setting);

        Kind kind() const { return kind_; }
        const std::string& settingID() const { return settingID_; }

    private:
        WriteError(Kind kind, std::string settingID, std::string description);

        Kind kind_;
        std::string settingID_;
    };

    // The options of one application, kept in the frontend's "app_options".
    struct AppOption {
        enum class InitialMode { Shared, English, Chinese };

        std::string bundleID;
        InitialMode initialMode = InitialMode::Shared;
        bool noInline = false;
        bool vimMode = false;
        bool asciiPunct = false;

        const std::string& id() const { return bundleID; }
        // The stored map: ascii_mode (unless shared), no_inline, vim_mode and
        // ascii_punct (each only when on), in that order.
        ConfigValue configValue() const;
        bool operator==(const AppOption&) const = default;
    };
    static std::string_view rawValue(AppOption::InitialMode mode);
    static std::optional<AppOption::InitialMode> initialModeFromRawValue(std::string_view rawValue);
    static constexpr std::array<AppOption::InitialMode, 3> allInitialModes = {
        AppOption::InitialMode::Shared, AppOption::InitialMode::English, AppOption::InitialMode::Chinese};

    static constexpr std::string_view languageModelSettingID = "grammar.language";
    static constexpr std::string_view pagingBracketSettingID = "keys.paging_brackets";
    // RIME key names of the two bracket keys.
    static constexpr std::array<std::string_view, 2> bracketKeys = {"bracketleft", "bracketright"};
    // Settings whose value is the key that selects a candidate's first or last character.
    static constexpr std::array<std::string_view, 2> selectCharacterKeys = {
        "key_binder.select_first_character", "key_binder.select_last_character"};

    SettingsStore(TOVIPaths paths, SettingCatalog catalog);

    // A copy that, with its own copies, reads each built configuration and
    // generated layer at most once: for one command that reads many settings
    // and writes none. Not to be shared between threads.
    SettingsStore readingEachFileOnce() const;

    const TOVIPaths& paths() const { return paths_; }
    const ConfigLayers& layers() const { return layers_; }
    const SettingCatalog& catalog() const { return catalog_; }

    // The configuration built by the last deploy; nothing when missing or unparsable.
    std::optional<ConfigValue> built(const ConfigTarget& target) const;
    // The schema ids of the built default configuration's "schema_list".
    std::vector<std::string> enabledSchemas() const;
    std::optional<std::string> primarySchema() const;
    // The deployed frontend with the pending generated values laid over it; before
    // the first deploy, the shipped "tovi.yaml" with all frontend layers laid over it.
    ConfigValue previewFrontend() const;

    std::optional<ConfigValue> value(const Setting& setting, const SchemaID& schemaID = std::nullopt) const;
    // Whether the generated layer holds an entry for the setting's key path.
    bool isCustomized(const Setting& setting, const SchemaID& schemaID = std::nullopt) const;
    // The value as set() writes it, or WriteError for what set() refuses
    // whatever the workspace holds: a value not of the setting's kind (whole
    // numbers within the bounds for an integer setting, numbers for a decimal
    // one, true or false for a switch, one of the choices for an enumeration of
    // numbers, a scalar for a text, a list of scalars for a list), which
    // librime would silently replace by its default; an integer setting's whole
    // numbers are written as integers (4.0 as 4: librime reads an integer
    // setting only from an integer's text); and text anywhere in the value
    // (list elements and map keys included) with bytes that aren't UTF-8 or
    // control characters, line breaks and tabs included: no setting of the
    // catalogue holds more than one line. Every other writer of the store
    // refuses such text the same way.
    static ConfigValue validate(const ConfigValue& value, const Setting& setting);
    // Whether set() has somewhere to write the value now: a target (a schema's
    // setting needs a deployed schema), a key path whose selectors match the
    // built configuration, and for a list toggle a list to change.
    bool canWrite(const ConfigValue& value, const Setting& setting, const SchemaID& schemaID = std::nullopt) const;
    // Throws WriteError, and the errors of ConfigLayers unchanged.
    void set(const ConfigValue& value, const Setting& setting, const SchemaID& schemaID = std::nullopt) const;
    // Removes the setting's generated entry; does nothing without a target.
    void reset(const Setting& setting, const SchemaID& schemaID = std::nullopt) const;

    // Replaces "@field=text" selectors by the index of the first map of the built
    // list whose field has that text; nothing when a selector matches nothing.
    std::optional<std::string> resolve(std::string_view keypath, const ConfigTarget& target) const;
    // The list at the key path: generated entry, else built value; empty otherwise.
    std::vector<ConfigValue> list(const ConfigTarget& target, std::string_view keypath) const;
    // The texts of the target's "speller/algebra".
    std::vector<std::string> algebra(const ConfigTarget& target) const;

    // Where list-toggle items go: before the first "abbrev/" rule when an item is
    // one, else before the first "abbrev/", "xform/" or "xlit/" rule; else the end.
    static size_t insertionPoint(const std::vector<ConfigValue>& items, const std::vector<ConfigValue>& list);
    // Moves spelling variants that stand after the first "xform/" or "xlit/" rule
    // (where they would no longer apply) back before the rewriting rules.
    static std::vector<ConfigValue> relocatingMisplacedVariants(const std::vector<ConfigValue>& list,
                                                                std::string_view keypath,
                                                                const SettingCatalog& catalog);

    // Schema list (SettingsStoreWorkspace.cpp).

    // The schema ids the next deploy will use: the generated "schema_list", else the built one.
    std::vector<std::string> pendingSchemas() const;
    // Throws WriteError unsafeText for an id with control characters.
    void setEnabledSchemas(const std::vector<std::string>& schemaIDs) const;
    // The schema list a RIME folder already has, in its order: its own
    // "default.yaml" (else what its frontend last built in "build"), with its
    // hand-written "default.custom.yaml" laid over it. Empty when it lists
    // none of its own: no list in its files, and a build (if any) of the
    // distribution's list.
    static std::vector<std::string> existingSchemaList(const std::filesystem::path& folder);
    // Makes the schema list `folder` already has (this workspace's own
    // folder, or one an import takes a setup from) the enabled list, so that
    // the shipped list doesn't replace it; writes only the generated layer
    // (the next deploy regenerates the managed patch file). Returns the list,
    // empty (and nothing written) when the folder has none.
    std::vector<std::string> keepSchemaListOf(const std::filesystem::path& folder) const;

    // Per-application options (SettingsStoreWorkspace.cpp), read from the frontend preview.
    std::vector<AppOption> appOptions() const;
    // Throws WriteError unsafeText for an id with control characters.
    void setAppOption(const AppOption& option) const;
    // Writes an empty map for the application, which hides it from appOptions().
    void removeAppOption(const std::string& bundleID) const;

    // The engine's "installation.yaml" (SettingsStoreWorkspace.cpp): the parsed
    // record, or an empty map when it is missing or unparsable.
    ConfigValue installationInfo() const;
    std::optional<std::string> syncDir() const;
    // The record for a writer: an empty map when the file is missing or empty;
    // throws LayerError unreadable when it exists but can't be read as a map,
    // or its "installation_id" or "sync_dir" is a list or a map (librime would
    // replace the id, or sync elsewhere).
    ConfigValue installationRecord() const;
    // Sets or removes "sync_dir", keeping every other key. Refuses, as
    // installationRecord() does, a record that can't be read as a map, and
    // with WriteError unsafeText a folder with control characters.
    void setSyncDir(const std::optional<std::string>& syncDir) const;

    // Starting states (SettingsStoreSwitches.cpp): what a session of a schema
    // starts with, as the reset value of the schema's own switch, which every
    // RIME frontend honours.
    struct ScriptSwitch {
        size_t index = 0;              // in the schema's "switches"
        bool onIsTraditional = false;  // the converter it turns on gives Traditional characters
        bool operator==(const ScriptSwitch&) const = default;
    };
    // The switch of the schema's script converter (a "simplifier" filter,
    // librime's defaults where the schema names none): the switch named by its
    // option, with the direction of its OpenCC configuration. Nothing when the
    // schema has no converter between the scripts or no switch for it.
    static std::optional<ScriptSwitch> scriptSwitch(const ConfigValue& schema);
    // The position of the named switch in the schema's "switches".
    static std::optional<size_t> switchIndex(const ConfigValue& schema, std::string_view name);
    // The key that the schema's key bindings bind to toggling the named
    // switch, as RIME names it ("Control+period"): the first of them, as the
    // key binder tries them in order. Nothing when no binding toggles it.
    static std::optional<std::string> toggleKey(const ConfigValue& schema, std::string_view switchName);
    // The schema's configuration: as last built, else its source file (user
    // data directory first); nothing when there is neither.
    std::optional<ConfigValue> schemaConfiguration(const std::string& schemaID) const;
    // Each schema's script switch starts in Traditional or Simplified
    // characters; a schema without one is left alone. Throws the errors of ConfigLayers.
    void setStartingScript(bool traditional, const std::vector<std::string>& schemaIDs) const;
    // Each schema's "ascii_punct" starts on or off, where the schema has it.
    void setStartingASCIIPunctuation(bool ascii, const std::vector<std::string>& schemaIDs) const;

    // Language models (SettingsStoreLanguageModel.cpp). The grammar tuning values
    // a model needs, supplied where nothing else gives one, in writing order.
    struct LanguageModelDefault {
        std::string_view key;
        int value;
    };
    static constexpr std::array<LanguageModelDefault, 6> languageModelDefaults = {{
        {"grammar/collocation_max_length", 6},
        {"grammar/collocation_min_length", 2},
        {"grammar/collocation_penalty", -14},
        {"grammar/non_collocation_penalty", -6},
        {"grammar/weak_collocation_penalty", -100},
        {"grammar/rear_penalty", -18},
    }};
    // Chooses the schema's model ("name.gram" in either data directory) with the
    // tuning values it needs; the empty name switches the model off. Throws
    // LanguageModelSettingsError, the schema file's read and YAML errors and
    // the errors of ConfigLayers.
    void setLanguageModel(const std::string& name, const SchemaID& schemaID = std::nullopt) const;
    // Takes back the model and the tuning values the program supplied and the user left alone.
    void resetLanguageModel(const SchemaID& schemaID = std::nullopt) const;
    // Switches the model off in every schema that uses it (before its package is
    // removed). Examines every schema first: one that can't be examined fails
    // the whole operation before anything is written.
    void disableLanguageModelReferences(const std::string& name) const;

    // Phrase tables (SettingsStorePhrases.cpp): the tables the pending schemas
    // load, then the user's other "custom_phrase*.txt" files, by name.
    std::vector<PhraseTable> phraseTables() const;
    std::filesystem::path phraseTableURL(const PhraseTable& table) const;
    // Merges a file's rows into the table; when rows were added, the table's old
    // file is first copied to tovi/backup/. Throws filesystem errors.
    PhraseMergeResult importPhrases(const std::filesystem::path& source, const PhraseTable& table) const;

private:
    struct Reads;

    // Throws WriteError unsafeText, with the id and title given, for text the
    // catalogue's settings may not hold (see validate()).
    static void refuseUnsafeText(const ConfigValue& value, std::string id, std::string_view title);

    // A file parsed as YAML (none when missing or unparsable), through the
    // reads of readingEachFileOnce(); shared, not copied.
    std::shared_ptr<const ConfigValue> loaded(const std::filesystem::path& file) const;
    std::shared_ptr<const ConfigValue> builtConfiguration(const ConfigTarget& target) const;
    // The target's generated entries (none when unreadable), likewise.
    ConfigLayers::Entries generatedEntries(const ConfigTarget& target) const;
    // The last generated entry for the key path; nothing when there is none.
    std::optional<ConfigValue> generatedValue(const ConfigTarget& target, std::string_view keypath) const;
    // The member at the key path of a map the generated layer holds whole at a
    // shorter key path (the last such entry); nothing when there is none.
    std::optional<ConfigValue> generatedMember(const ConfigTarget& target, std::string_view keypath) const;
    // The schema a language model is chosen for and its parsed source file.
    std::pair<ConfigTarget, ConfigValue> languageModelTarget(const SchemaID& schemaID) const;
    // A non-empty regular file "name.gram", the user data directory deciding first.
    bool hasLanguageModelFile(const std::string& name) const;
    // The setting's configuration for the schema id (the primary schema when
    // none); nothing when there is none or its name can't be a file name.
    std::optional<ConfigTarget> target(const Setting& setting, const SchemaID& schemaID) const;
    void writeListToggle(const Setting& setting, const std::vector<ConfigValue>& items,
                         const ConfigTarget& target, bool on) const;
    void yieldBracketKeys(const Setting& setting, const ConfigValue& value, const SchemaID& schemaID) const;
    // The value the shipped and imported layers give once the generated entry is gone.
    std::optional<ConfigValue> valueBelowGenerated(const Setting& setting, const ConfigTarget& target,
                                                   const std::string& keypath) const;

    TOVIPaths paths_;
    ConfigLayers layers_;
    SettingCatalog catalog_;
    std::shared_ptr<Reads> reads_;  // none: every read goes to the file
};

} // namespace tovi
