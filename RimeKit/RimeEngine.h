#pragma once

#include "RimeKit/RimeNotification.h"
#include "RimeKit/RimeTraits.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct rime_api_t;
struct rime_config_t;
struct rime_traits_t;

namespace tovi {

class RimeConfigReader;
class RimeSession;

struct RimeSchemaInfo {
    std::string id;
    std::string name;
    bool operator==(const RimeSchemaInfo&) const = default;
};

// The one gateway to librime, which is process-global: one engine per process,
// confined to the main thread. librime's notifications are delivered to
// notificationHandler through MainQueue, so they arrive when the main thread
// pumps or drains that queue. librime is opened with the engine; shared()
// throws SharedLibrary::LoadError when it can't be.
class RimeEngine {
public:
    static RimeEngine& shared();

    RimeEngine(const RimeEngine&) = delete;
    RimeEngine& operator=(const RimeEngine&) = delete;

    bool isSetUp() const { return isSetUp_; }
    bool isInitialized() const { return isInitialized_; }
    const std::optional<RimeTraits>& traits() const { return traits_; }

    // Receives librime's notifications on the main thread; set before initialising.
    std::function<void(const RimeNotification&)> notificationHandler;

    // Sets librime up once per process; later calls only replace the stored traits.
    void setup(const RimeTraits& traits);
    // (Re)initialises librime; sessions of an earlier initialisation become invalid.
    void initialize(const RimeTraits& traits);
    // Initialises unless already initialised with equal traits.
    void ensureInitialized(const RimeTraits& traits);
    void finalize();

    bool startMaintenance(bool fullCheck);
    bool isMaintaining() const;
    void joinMaintenance();
    // Starts maintenance and, when it started, blocks until librime's maintenance
    // thread ends; the outcome arrives as a notification.
    void deployAndWait(bool fullCheck);
    struct DeployOutcome {
        bool workspaceDeployed = false;
        bool configDeployed = false;
        // The signal that ended the deploy's process when librime crashed; 0 otherwise.
        int crashSignal = 0;
    };
    // librime's synchronous deploy, its schemas built side by side
    // (deployWorkspaceInParallel), then the deploy of one configuration file,
    // with the folders of `traits`, run in a child process of this one: librime
    // can't be stopped half-way, and the deploy of a large patch takes minutes.
    // When SIGINT or SIGTERM arrives (catchInterruptions()) the child is killed
    // and Interrupted thrown within a fraction of a second. The installation
    // record is brought up to date here first, since librime rewrites it in
    // place. A child that crashes or throws deployed nothing. Throws
    // RimeError::notInitialized.
    DeployOutcome deployInChildProcess(const RimeTraits& traits, const std::string& fileName,
                                       const std::string& versionKey);
    bool deployConfigFile(const std::string& fileName, const std::string& versionKey);
    // The sync runs on librime's maintenance thread; join it after a true answer.
    bool syncUserData();
    std::string userDataSyncDir() const;
    // Merges a user-dictionary snapshot through librime's levers module.
    bool restoreUserDictionary(const std::filesystem::path& snapshot);

    // Throws RimeError (notInitialized, sessionCreationFailed).
    std::shared_ptr<RimeSession> createSession();
    void cleanupAllSessions();
    std::vector<RimeSchemaInfo> schemaList() const;

    // YAML text read as librime reads its files (yaml-cpp, every key a text);
    // nothing when librime refuses it, and for a text with aliases, which
    // librime's reader can't be trusted with (ConfigValue::holdsAliases).
    // Needs no setup.
    std::unique_ptr<RimeConfigReader> readYAML(const std::string& text);
    // Each throws RimeError::configNotFound.
    std::unique_ptr<RimeConfigReader> openConfig(const std::string& configID);
    std::unique_ptr<RimeConfigReader> openSchema(const std::string& schemaID);
    std::unique_ptr<RimeConfigReader> openUserConfig(const std::string& configID);
    // Writes var/previously_selected_schema into the user configuration "user".
    bool rememberSelectedSchema(const std::string& schemaID);

    std::string version() const;
    // The version of the librime this program was built against, known
    // without opening the library.
    static std::string builtVersion();
    // The librime library file this process loaded.
    std::optional<std::filesystem::path> libraryURL() const;
    // Plugins in the "rime-plugins" folder beside the library ("librime-lua.so" is lua).
    std::vector<std::string> availablePlugins() const;
    static std::vector<std::string> pluginsIn(const std::filesystem::path& folder);

    // librime's interface table, for the binding's sessions and readers.
    rime_api_t* api() const { return api_; }

private:
    RimeEngine();

    rime_traits_t makeRawTraits(const RimeTraits& traits);
    const char* retain(std::string text);
    void invalidateSessions();
    void ensureDeployerLoaded();
    std::unique_ptr<RimeConfigReader> open(const std::string& name,
                                           int (*opener)(const char*, rime_config_t*));
    static void receive(void* context, std::uintptr_t sessionID, const char* type, const char* value);
    static void cleanUpAtExit();

    rime_api_t* api_ = nullptr;
    bool isSetUp_ = false;
    bool isInitialized_ = false;
    bool deployerLoaded_ = false;
    std::optional<RimeTraits> traits_;
    // Every text handed to librime, kept for the life of the process.
    std::deque<std::string> retainedCStrings_;
    std::vector<std::weak_ptr<RimeSession>> sessions_;
};

} // namespace tovi
