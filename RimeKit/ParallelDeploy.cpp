#include "RimeKit/ParallelDeploy.h"

#include "TOVICore/Workspace/ConfigValue.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

// One schema the workspace's update builds: one of the list, or a dependency
// of one.
struct Schema {
    std::string id;              // as the list or the dependency names it
    fs::path source;             // empty when there is no such file
    std::string schemaID;        // read from the source; empty when it has none
    bool configBuilt = false;
    std::string dictionary;      // of the built schema; empty when it needs none
    std::string prism;
    bool done = false;
    bool built = false;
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

// A built configuration as librime's readers find it: in the build folder,
// else among the prebuilt files.
std::optional<ConfigValue> builtConfig(const Folders& folders, const std::string& fileName) {
    std::error_code error;
    const fs::path staged = folders.staging / fileName;
    return ConfigValue::loadIfReadable(fs::exists(staged, error) ? staged : folders.prebuilt / fileName);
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

// Runs jobs in child processes, at most `processes` at once, and answers each
// one's outcome. `ready(i)` tells whether job i may start now, given which
// have ended; every job can start once all before it have ended.
class ProcessPool {
public:
    explicit ProcessPool(unsigned processes) : processes_(std::max(1u, processes)) {}

    void run(std::vector<std::function<bool()>> jobs, const std::function<bool(std::size_t)>& ready,
             const std::function<void(std::size_t, bool)>& ended) {
        std::vector<bool> started(jobs.size(), false);
        std::map<pid_t, std::size_t> running;
        std::size_t finished = 0;
        while (finished < jobs.size()) {
            for (std::size_t i = 0; i < jobs.size() && running.size() < processes_; ++i) {
                if (started[i] || !ready(i)) continue;
                started[i] = true;
                const pid_t child = start(jobs[i]);
                if (child > 0) {
                    running[child] = i;
                } else {
                    // No process to spare: the job runs here.
                    ended(i, child == 0);
                    ++finished;
                }
            }
            if (running.empty()) continue;
            int status = 0;
            const pid_t child = ::waitpid(-1, &status, 0);
            const auto job = running.find(child);
            if (job == running.end()) continue;
            const std::size_t i = job->second;
            running.erase(job);
            ended(i, WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ++finished;
        }
    }

private:
    // The child's pid; 0 when the job ran here and succeeded, -1 when it failed.
    static pid_t start(const std::function<bool()>& job) {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child < 0) return job() ? 0 : -1;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            bool ok = false;
            try {
                ok = job();
            } catch (...) {
            }
            ::_exit(ok ? 0 : 1);
        }
        return child;
    }

    unsigned processes_;
};

class WorkspaceUpdate {
public:
    WorkspaceUpdate(rime_api_t* api, Folders folders, unsigned processes)
        : api_(api), folders_(std::move(folders)), pool_(processes) {}

    // librime's order: each schema of the list, then those it depends on
    // (theirs not), each once; a listed schema without a file fails the
    // update, a dependency without one is left out.
    bool run() {
        api_->deploy_config_file("default.yaml", "config_version");
        removeLinksToSharedData(folders_);
        const auto defaults = builtConfig(folders_, "default.yaml");
        if (!defaults || !defaults->valueAt("schema_list") || !defaults->valueAt("schema_list")->listValue())
            return false;
        const std::vector<std::string> listed = stringsAt(*defaults, "schema_list", "schema");
        int failures = 0;
        for (const std::string& id : listed) {
            if (!find(id)) schemas_.push_back(schema(id));
            if (find(id)->source.empty()) ++failures;
        }
        buildConfigs();
        std::vector<Schema> inOrder;
        for (const std::string& id : listed) {
            if (!contains(inOrder, id) && !find(id)->source.empty()) inOrder.push_back(*find(id));
            const auto built = builtConfig(folders_, id + ".schema.yaml");
            if (!built) continue;
            for (const std::string& dependency : stringsAt(*built, "schema/dependencies")) {
                if (contains(inOrder, dependency)) continue;
                Schema needed = find(dependency) ? *find(dependency) : schema(dependency);
                if (!needed.source.empty()) inOrder.push_back(std::move(needed));
            }
        }
        schemas_ = std::move(inOrder);
        buildConfigs();
        buildDictionaries();
        for (const Schema& schema : schemas_)
            if (!schema.source.empty() && !schema.built) ++failures;

        RimeConfig user = {};
        if (api_->user_config_open("user", &user)) {
            api_->config_set_int(&user, "var/last_build_time", static_cast<int>(std::time(nullptr)));
            api_->config_close(&user);
        }
        return failures == 0;
    }

private:
    Schema schema(const std::string& id) const {
        Schema schema{.id = id, .source = schemaSource(folders_, id)};
        if (auto source = schema.source.empty() ? std::nullopt : ConfigValue::loadIfReadable(schema.source))
            schema.schemaID = stringAt(*source, "schema/schema_id").value_or("");
        return schema;
    }

    Schema* find(const std::string& id) {
        for (Schema& schema : schemas_)
            if (schema.id == id) return &schema;
        return nullptr;
    }

    static bool contains(const std::vector<Schema>& schemas, const std::string& id) {
        return std::any_of(schemas.begin(), schemas.end(), [&](const Schema& schema) { return schema.id == id; });
    }

    // Builds the configurations not built yet, and reads which dictionary and
    // prism each built one names. Schemas of one schema id write one file, so
    // they take turns.
    void buildConfigs() {
        std::vector<Schema*> pending;
        for (Schema& schema : schemas_)
            if (!schema.source.empty() && !schema.schemaID.empty() && !schema.configBuilt) pending.push_back(&schema);
        std::vector<std::function<bool()>> jobs;
        for (const Schema* schema : pending) {
            const std::string file = schema->schemaID + ".schema.yaml";
            jobs.push_back([this, file] { return api_->deploy_config_file(file.c_str(), "schema/version"); });
        }
        pool_.run(
            std::move(jobs),
            [&](std::size_t job) {
                for (std::size_t before = 0; before < job; ++before)
                    if (!pending[before]->configBuilt && pending[before]->schemaID == pending[job]->schemaID) return false;
                return true;
            },
            [&](std::size_t job, bool) { pending[job]->configBuilt = true; });
        for (Schema* schema : pending) {
            if (const auto built = builtConfig(folders_, schema->schemaID + ".schema.yaml")) {
                schema->dictionary = stringAt(*built, "translator/dictionary").value_or("");
                schema->prism = stringAt(*built, "translator/prism").value_or(schema->dictionary);
            }
        }
    }

    // librime's update of each schema, several at once where they write
    // different files. The first schema of a dictionary builds its table and
    // the others of that dictionary wait for it; if it fails, they take turns,
    // as each may build the table. Schemas of one prism or one schema id take
    // turns too, in librime's order, so the last one's file stays.
    void buildDictionaries() {
        std::vector<bool> first(schemas_.size(), true);
        for (std::size_t i = 0; i < schemas_.size(); ++i)
            for (std::size_t before = 0; before < i; ++before)
                if (schemas_[before].dictionary == schemas_[i].dictionary) first[i] = false;
        std::set<std::string> failedFirsts;
        const auto waitsFor = [&](std::size_t earlier, std::size_t later) {
            const Schema& running = schemas_[earlier];
            const Schema& waiting = schemas_[later];
            if (running.done) return false;
            if (running.schemaID == waiting.schemaID) return true;
            if (running.dictionary.empty() || waiting.dictionary.empty()) return false;
            if (running.prism == waiting.prism) return true;
            if (running.dictionary != waiting.dictionary) return false;
            return first[earlier] || failedFirsts.contains(waiting.dictionary);
        };
        std::vector<std::function<bool()>> jobs;
        for (const Schema& schema : schemas_) {
            const std::string source = schema.source.string();
            jobs.push_back([this, source] { return api_->deploy_schema(source.c_str()); });
        }
        pool_.run(
            std::move(jobs),
            [&](std::size_t job) {
                for (std::size_t before = 0; before < job; ++before)
                    if (waitsFor(before, job)) return false;
                return true;
            },
            [&](std::size_t job, bool ok) {
                Schema& schema = schemas_[job];
                if (first[job] && !ok && !schema.dictionary.empty()) failedFirsts.insert(schema.dictionary);
                schema.done = true;
                schema.built = ok;
            });
    }

    rime_api_t* api_;
    Folders folders_;
    ProcessPool pool_;
    std::vector<Schema> schemas_;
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
