#include "RimeKit/ParallelDeploy.h"

#include "TOVICore/Workspace/ConfigValue.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <deque>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovi {

namespace {

namespace fs = std::filesystem;

// The folders librime reads and writes, as its deployer has them.
struct Folders {
    fs::path shared;
    fs::path user;
    fs::path staging;
    fs::path prebuilt;
};

std::optional<std::string> stringAt(const ConfigValue& config, std::string_view keyPath) {
    const ConfigValue* value = config.valueAt(keyPath);
    return value ? value->stringValue() : std::nullopt;
}

std::vector<std::string> stringsAt(const ConfigValue& config, std::string_view keyPath, std::string_view itemKey = {}) {
    std::vector<std::string> texts;
    const ConfigValue* list = config.valueAt(keyPath);
    if (!list || !list->listValue()) return texts;
    for (const ConfigValue& item : *list->listValue()) {
        const ConfigValue* text = itemKey.empty() ? &item : item[itemKey];
        if (auto value = text ? text->stringValue() : std::nullopt; value && !value->empty()) texts.push_back(*value);
    }
    return texts;
}

// A configuration from the first of `folders` that holds the file.
std::optional<ConfigValue> configIn(std::initializer_list<fs::path> folders, const std::string& fileName) {
    std::error_code error;
    for (const fs::path& folder : folders)
        if (fs::exists(folder / fileName, error)) return ConfigValue::loadIfReadable(folder / fileName);
    return std::nullopt;
}

// A built configuration as librime's readers find it: in the build folder,
// else among the prebuilt files.
std::optional<ConfigValue> builtConfig(const Folders& folders, const std::string& fileName) {
    return configIn({folders.staging, folders.prebuilt}, fileName);
}

// A configuration as the user's last build left it: the deploy may build
// into another folder, and takes out there what it will build anew. The
// prebuilt files may come from other sources.
std::optional<ConfigValue> lastBuiltConfig(const Folders& folders, const std::string& fileName) {
    return configIn({folders.staging, folders.user / "build"}, fileName);
}

// The file of a schema the update builds: the user's copy, else the shared one.
fs::path schemaSource(const Folders& folders, const std::string& id) {
    std::error_code error;
    for (const fs::path& folder : {folders.user, folders.shared}) {
        const fs::path file = folder / (id + ".schema.yaml");
        if (fs::exists(file, error)) return file;
    }
    return {};
}

// librime's update drops the links in the user folder that lead into the
// shared folder, or nowhere, before it builds the schemas.
void removeLinksToSharedData(const Folders& folders) {
    std::error_code error;
    if (!fs::exists(folders.shared, error) || !fs::exists(folders.user, error) ||
        fs::equivalent(folders.shared, folders.user, error))
        return;
    for (const auto& entry : fs::directory_iterator(folders.user, error)) {
        if (!entry.is_symlink(error)) continue;
        const bool dangling = !fs::exists(entry.path(), error);
        const fs::path target = dangling ? fs::path() : fs::canonical(entry.path(), error);
        if (dangling || (!error && fs::equivalent(target.parent_path(), folders.shared, error)))
            fs::remove(entry.path(), error);
    }
}

// Runs jobs, the long ones in child processes, at most `processes` of them at
// once, the short ones here: a process of its own costs more than they do. A
// job's outcome is its exit status: 0 when it did its work.
class ProcessPool {
public:
    struct Job {
        std::function<int()> work;
        std::function<void(int status)> ended;  // -1 when the process died of a signal
        bool inProcessOfItsOwn = true;
    };

    explicit ProcessPool(unsigned processes) : processes_(std::max(1u, processes)) {}

    // Runs each job `next` gives, told whether a process may start, and hands
    // each one's outcome to it as it ends; returns once `next` gives nothing
    // and no job runs.
    void run(const std::function<std::optional<Job>(bool processMayStart)>& next) {
        std::map<pid_t, std::function<void(int)>> running;
        for (;;) {
            if (std::optional<Job> job = next(running.size() < processes_)) {
                const pid_t child = job->inProcessOfItsOwn ? start(job->work) : -1;
                if (child > 0) {
                    running[child] = std::move(job->ended);
                } else {
                    job->ended(job->work());
                }
                continue;
            }
            if (running.empty()) return;
            int status = 0;
            const pid_t child = ::waitpid(-1, &status, 0);
            const auto job = running.find(child);
            if (job == running.end()) continue;
            const auto ended = std::move(job->second);
            running.erase(job);
            ended(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }

private:
    // The child's pid; -1 when there is no process to spare.
    static pid_t start(const std::function<int()>& work) {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            int status = 1;
            try {
                status = work();
            } catch (...) {
            }
            ::_exit(status);
        }
        return child;
    }

    unsigned processes_;
};

// librime's workspace update. It builds each schema of the list and then the
// schemas that one depends on (not theirs), each once; a listed schema without
// a file fails the update, a dependency without one is left out. Building a
// schema is building its configuration, then its dictionary.
//
// Here schemas are built side by side. Which ones may run together, and
// librime's order, follow from what each built configuration names: its
// dictionary, its prism and the schemas it depends on. The last build's
// configurations tell it in advance; a schema never built before has its
// configuration built first. Each schema's process checks what its
// configuration names once it is built. When one names something else now,
// the schemas running end, the files the schema may have written alongside
// another go, and librime's own update finishes the work in its order: each of
// its checks rebuilds what a schema built out of its order left behind.
class WorkspaceUpdate {
public:
    WorkspaceUpdate(rime_api_t* api, Folders folders, unsigned processes)
        : api_(api), folders_(std::move(folders)), pool_(processes) {}

    bool run() {
        api_->deploy_config_file("default.yaml", "config_version");
        removeLinksToSharedData(folders_);
        const auto defaults = builtConfig(folders_, "default.yaml");
        if (!defaults || !defaults->valueAt("schema_list") || !defaults->valueAt("schema_list")->listValue())
            return false;
        listed_ = stringsAt(*defaults, "schema_list", "schema");
        int failures = 0;
        for (const std::string& id : listed_)
            if (schemas_[known(id)].source.empty()) ++failures;
        pool_.run([this](bool processMayStart) { return nextJob(processMayStart); });
        if (changed_) {
            removeFilesThatMayHaveClashed();
            return api_->run_task("workspace_update");
        }
        for (const std::size_t i : order_)
            if (!schemas_[i].built) ++failures;

        RimeConfig user = {};
        if (api_->user_config_open("user", &user)) {
            api_->config_set_int(&user, "var/last_build_time", static_cast<int>(std::time(nullptr)));
            api_->config_close(&user);
        }
        return failures == 0;
    }

private:
    // A job's exit status when the configuration it built names other things
    // than the last build's did.
    static constexpr int kChanged = 3;
    // A table this large takes a tenth of a second and more to check and to
    // build a prism of; a process of its own costs a hundredth.
    static constexpr std::uintmax_t kLongTableBytes = 1 << 20;

    struct Schema {
        std::string id;        // as the list or the dependency names it
        fs::path source;       // empty when there is no such file
        std::string schemaID;  // read from the source; empty when it has none
        enum class Stage { waiting, configuring, configured, building, built } stage = Stage::waiting;
        // What its built configuration names: the last build's until its own
        // process has checked.
        bool foretold = false;
        std::string dictionary;  // empty when it needs none
        std::string prism;
        std::vector<std::string> dependencies;
        bool built = false;

        using Reader = std::optional<ConfigValue> (*)(const Folders&, const std::string&);

        // Reads what the built configuration names; false when there is none.
        bool readBuild(const Folders& folders, Reader read = builtConfig) {
            const auto built = read(folders, schemaID + ".schema.yaml");
            if (!built) return false;
            dictionary = stringAt(*built, "translator/dictionary").value_or("");
            prism = stringAt(*built, "translator/prism").value_or(dictionary);
            // librime reads them under the name the list gives.
            const auto listed = id == schemaID ? built : read(folders, id + ".schema.yaml");
            dependencies = listed ? stringsAt(*listed, "schema/dependencies") : std::vector<std::string>();
            return true;
        }

        bool namesOtherFiles(const Schema& other) const {
            return dictionary != other.dictionary || prism != other.prism;
        }
    };
    using Stage = Schema::Stage;

    Schema schema(const std::string& id) const {
        Schema schema{.id = id, .source = schemaSource(folders_, id)};
        if (auto source = schema.source.empty() ? std::nullopt : ConfigValue::loadIfReadable(schema.source))
            schema.schemaID = stringAt(*source, "schema/schema_id").value_or("");
        if (schema.schemaID.empty()) {
            // librime builds nothing for it: its update fails.
            schema.stage = Stage::configured;
        } else if (schema.readBuild(folders_, lastBuiltConfig)) {
            schema.stage = Stage::configured;
            schema.foretold = true;
        }
        return schema;
    }

    // The schema named `id`, met before or added now.
    std::size_t known(const std::string& id) {
        for (std::size_t i = 0; i < schemas_.size(); ++i)
            if (schemas_[i].id == id) return i;
        schemas_.push_back(schema(id));
        return schemas_.size() - 1;
    }

    // Puts schemas in librime's order as far as the configurations of the
    // listed schemas so far tell it.
    void extendOrder() {
        while (nextListed_ < listed_.size()) {
            const std::size_t listed = known(listed_[nextListed_]);
            if (schemas_[listed].stage < Stage::configured) return;
            ++nextListed_;
            addToOrder(listed);
            const std::vector<std::string> dependencies = schemas_[listed].dependencies;
            for (const std::string& dependency : dependencies) addToOrder(known(dependency));
        }
    }

    void addToOrder(std::size_t i) {
        if (!schemas_[i].source.empty() && std::find(order_.begin(), order_.end(), i) == order_.end())
            order_.push_back(i);
    }

    // Long dictionary builds go first, each in a process of its own; then the
    // short work, here.
    std::optional<ProcessPool::Job> nextJob(bool processMayStart) {
        if (changed_) return std::nullopt;
        extendOrder();
        std::optional<std::size_t> shortOne;
        for (std::size_t at = 0; at < order_.size(); ++at) {
            const std::size_t i = order_[at];
            if (schemas_[i].stage != Stage::configured || !canBuildDictionary(at)) continue;
            if (!buildsLong(schemas_[i])) {
                if (!shortOne) shortOne = i;
            } else if (processMayStart) {
                return dictionaryJob(i, true);
            }
        }
        for (std::size_t i = 0; i < schemas_.size(); ++i)
            if (canBuildConfig(i)) return configJob(i);
        if (shortOne) return dictionaryJob(*shortOne, false);
        return std::nullopt;
    }

    // Whether the schema's dictionary takes long to check and build: when
    // its table, as the last build left it, is large. librime reads the whole
    // source to check it, and a prism of it takes as long.
    bool buildsLong(const Schema& schema) const {
        if (schema.dictionary.empty()) return false;
        std::error_code error;
        for (const fs::path& folder : {folders_.staging, folders_.prebuilt}) {
            const auto size = fs::file_size(folder / (schema.dictionary + ".table.bin"), error);
            if (!error) return size >= kLongTableBytes;
        }
        return false;
    }

    // Schemas of one schema id write one configuration file: they take turns.
    bool canBuildConfig(std::size_t i) const {
        const Schema& schema = schemas_[i];
        if (schema.stage != Stage::waiting || schema.source.empty()) return false;
        return std::none_of(schemas_.begin(), schemas_.end(), [&](const Schema& other) {
            return other.schemaID == schema.schemaID &&
                   (other.stage == Stage::configuring || other.stage == Stage::building);
        });
    }

    ProcessPool::Job configJob(std::size_t i) {
        schemas_[i].stage = Stage::configuring;
        const std::string file = schemas_[i].schemaID + ".schema.yaml";
        return {[this, file] { return api_->deploy_config_file(file.c_str(), "schema/version") ? 0 : 1; },
                [this, i](int) {
                    Schema& schema = schemas_[i];
                    schema.stage = Stage::configured;
                    schema.readBuild(folders_);
                },
                false};
    }

    // The first schema of a dictionary builds its table, and the others of
    // that dictionary wait for it; when it fails they take turns, as each may
    // build the table. Schemas of one prism or one schema id take turns, in
    // librime's order, so that the last one's file stays.
    bool canBuildDictionary(std::size_t at) const {
        const Schema& schema = schemas_[order_[at]];
        if (std::any_of(schemas_.begin(), schemas_.end(), [&](const Schema& other) {
                return other.stage == Stage::configuring && other.schemaID == schema.schemaID;
            }))
            return false;
        for (std::size_t before = 0; before < at; ++before) {
            const Schema& earlier = schemas_[order_[before]];
            if (earlier.stage < Stage::configured) return false;
            if (earlier.stage == Stage::built) continue;
            if (earlier.schemaID == schema.schemaID) return false;
            if (earlier.dictionary.empty() || schema.dictionary.empty()) continue;
            if (earlier.prism == schema.prism) return false;
            if (earlier.dictionary == schema.dictionary &&
                (isFirstOfDictionary(before) || failedFirsts_.contains(schema.dictionary)))
                return false;
        }
        return true;
    }

    bool isFirstOfDictionary(std::size_t at) const {
        const std::string& dictionary = schemas_[order_[at]].dictionary;
        return std::none_of(order_.begin(), order_.begin() + at,
                            [&](std::size_t i) { return schemas_[i].dictionary == dictionary; });
    }

    ProcessPool::Job dictionaryJob(std::size_t i, bool inProcessOfItsOwn) {
        schemas_[i].stage = Stage::building;
        return {[this, i] {
                    const Schema& foretold = schemas_[i];
                    const bool built = api_->deploy_schema(foretold.source.c_str());
                    Schema now = foretold;
                    if (foretold.foretold && (!now.readBuild(folders_) || now.namesOtherFiles(foretold) ||
                                              now.dependencies != foretold.dependencies))
                        return kChanged;
                    return built ? 0 : 1;
                },
                [this, i](int status) {
                    Schema& schema = schemas_[i];
                    if (status == kChanged) {
                        changed_ = true;
                        Schema now = schema;
                        if (!now.readBuild(folders_) || now.namesOtherFiles(schema)) mayHaveClashed_.push_back(now);
                    }
                    const auto at = std::find(order_.begin(), order_.end(), i) - order_.begin();
                    if (status != 0 && !schema.dictionary.empty() && isFirstOfDictionary(at))
                        failedFirsts_.insert(schema.dictionary);
                    schema.stage = Stage::built;
                    schema.built = status == 0;
                },
                inProcessOfItsOwn};
    }

    // A schema built on what the last build told, that names other files now,
    // may have written one of them while another schema wrote it too: they go,
    // to be built again.
    void removeFilesThatMayHaveClashed() const {
        std::error_code error;
        for (const Schema& schema : mayHaveClashed_) {
            if (schema.dictionary.empty()) continue;
            for (const std::string& file : {schema.dictionary + ".table.bin", schema.dictionary + ".reverse.bin",
                                             schema.prism + ".prism.bin"})
                fs::remove(folders_.staging / file, error);
        }
    }

    rime_api_t* api_;
    Folders folders_;
    ProcessPool pool_;
    std::vector<std::string> listed_;
    std::size_t nextListed_ = 0;
    std::deque<Schema> schemas_;       // every schema met, listed ones first
    std::vector<std::size_t> order_;  // librime's order, as far as it is known
    std::set<std::string> failedFirsts_;
    bool changed_ = false;              // a configuration names other things now
    std::vector<Schema> mayHaveClashed_;  // as they are built now
};

} // namespace

bool deployWorkspaceInParallel(rime_api_t* api, const rime_traits_t& traits, unsigned processes) {
    const auto folder = [](const char* path, const fs::path& otherwise) {
        return path && *path ? fs::path(path) : otherwise;
    };
    Folders folders{.shared = folder(traits.shared_data_dir, "."), .user = folder(traits.user_data_dir, ".")};
    folders.staging = folder(traits.staging_dir, folders.user / "build");
    folders.prebuilt = folder(traits.prebuilt_data_dir, folders.shared / "build");
    return api->run_task("installation_update") && WorkspaceUpdate(api, std::move(folders), processes).run() &&
           api->run_task("user_dict_upgrade") && api->run_task("cleanup_trash");
}

} // namespace tovi
