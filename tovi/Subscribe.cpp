/*
 * Lists, adds, refreshes and removes online vocabularies from the command line, leaving the
 * fetching and storing to SubscriptionManager. attach makes one shared object for each subcommand,
 * and TOVICommand::main runs the selected one. Add, Update and Remove first let the manager change
 * the subscriptions and then call rebuild for the tables; Update skips that when nothing changed.
 * Each run opens a manager on the workspace paths and rebuild opens another, so none is passed
 * between them.
 */
#include "tovi/Subscribe.h"

#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <unordered_set>

namespace tovi {

namespace {

constexpr const char* warning = "\u26a0\ufe0f";

// Flushes after the line, so that a reader behind a pipe sees progress before the command ends.
void printLine(const std::string& line) { std::cout << line << "\n" << std::flush; }

// A feed without a remote date shows a dash in its place; the last error, if there is one, ends
// the line.
std::string listLine(const VocabularySubscription& item) {
    std::string line = item.id + "  " + std::to_string(item.entryCount) + " 词  +" + std::to_string(item.newEntries) +
                       "  更新于 " + (item.remoteUpdated ? iso8601String(*item.remoteUpdated) : "\u2014") + "  " +
                       item.url.absoluteString();
    if (item.lastError) line += std::string("  ") + warning + " " + *item.lastError;
    return line;
}

} // namespace

// The group itself is not put into commands: a bare "tovi subscribe" matches no registration, and
// main prints the help. Each lambda shares ownership of its object, because the parser and the
// registration keep plain pointers into it.
void Subscribe::attach(CLI::App& root, CommandRegistrations& commands) {
    CLI::App* group = root.add_subcommand("subscribe", "Online vocabularies (Rime dict.yaml / table / word list URLs).");

    auto list = std::make_shared<List>();
    CLI::App* listApp = group->add_subcommand("list");
    list->workspace.attach(*listApp);
    // Registered without a writes function, unlike the three below, so main makes no backup before
    // a listing.
    commands.push_back({listApp, &list->workspace, [list] { list->run(); }});

    auto add = std::make_shared<Add>();
    CLI::App* addApp = group->add_subcommand("add");
    addApp->add_option("url", add->url)->required()->check(utf8Refusal);
    addApp->add_option("--name", add->name)->check(utf8Refusal);
    add->workspace.attach(*addApp);
    commands.push_back({addApp, &add->workspace, [add] { add->run(); }, writesOnEveryRun});

    auto update = std::make_shared<Update>();
    CLI::App* updateApp = group->add_subcommand("update");
    updateApp->add_flag("--force", update->force,
                        "Check even manual feeds, ignoring each feed's update interval (up to 32 per run).");
    update->workspace.attach(*updateApp);
    commands.push_back({updateApp, &update->workspace, [update] { update->run(); }, writesOnEveryRun});

    auto remove = std::make_shared<Remove>();
    CLI::App* removeApp = group->add_subcommand("remove");
    removeApp->add_option("id", remove->id)->required();
    remove->workspace.attach(*removeApp);
    commands.push_back({removeApp, &remove->workspace, [remove] { remove->run(); }, writesOnEveryRun});
}

// The schemas come from the settings store, the vocabularies from the manager, so a caller has to
// finish its change to the subscriptions before calling this.
int Subscribe::rebuild(const WorkspaceOptions& workspace) {
    const TOVIPaths paths = workspace.paths();
    const SettingsStore store(paths, SettingCatalog::bundled());
    const SubscriptionManager manager(paths);
    return manager.rebuild(store.pendingSchemas());
}

void Subscribe::List::run() const {
    const SubscriptionManager manager(workspace.paths());
    // The warning goes to stderr and the listing still follows, so stdout carries nothing but feed
    // lines.
    if (manager.hasUnreadableList())
        std::cerr << SubscriptionError::unreadableList(manager.listURL()).description() << "\n";
    for (const VocabularySubscription& item : manager.subscriptions()) printLine(listLine(item));
}

void Subscribe::Add::run() const {
    const SubscriptionManager manager(workspace.paths());
    const VocabularySubscription item = manager.add(url, name);
    // The arguments were fine: a download that failed (the network, the server,
    // a full disk) is no usage error.
    if (item.lastError) throw Error(*item.lastError);
    // Reached only when the download left no error. This count covers the rebuilt tables, while
    // item.entryCount belongs to the new feed alone.
    const int entries = rebuild(workspace);
    printLine("subscribed " + item.id + ": " + std::to_string(item.entryCount) + " entries; tables rebuilt with " +
              std::to_string(entries) + " entries");
    printLine("run `tovi deploy` to apply");
}

void Subscribe::Update::run() const {
    const SubscriptionManager manager(workspace.paths());
    const auto mode = force ? SubscriptionManager::RefreshMode::manual : SubscriptionManager::RefreshMode::due;
    // The tool neither fetches nor follows the remote catalogue.
    const auto result =
        manager.refresh(mode, std::chrono::system_clock::now(), nullptr, SubscriptionManager::CatalogStep::skip);

    // The set serves as a filter: going through subscriptions() prints the checked feeds in the
    // order of the list, not in that of checkedIDs.
    const std::unordered_set<std::string> checked(result.checkedIDs.begin(), result.checkedIDs.end());
    for (const VocabularySubscription& item : manager.subscriptions())
        if (checked.contains(item.id))
            printLine(item.id + ": " + std::to_string(item.entryCount) + " entries, +" +
                      std::to_string(item.newEntries) + " new");
    // Errors of single feeds are printed and not thrown, so one failing feed neither stops the
    // rebuild for the others nor changes the exit status.
    for (const auto& [id, message] : result.errors) printLine(id + ": " + warning + " " + message);
    if (result.catalogError) printLine(std::string("catalog: ") + warning + " " + *result.catalogError);
    if (result.deferredCount > 0) printLine(std::to_string(result.deferredCount) + " feeds deferred to the next run");

    // With five feeds checked and none changed, the tables stay as they are and the line reads
    // "checked 5 feeds; cached content unchanged".
    if (result.changed()) {
        printLine("tables rebuilt with " + std::to_string(rebuild(workspace)) + " entries");
        printLine("run `tovi deploy` to apply");
    } else {
        printLine("checked " + std::to_string(result.checkedIDs.size()) + " feeds; cached content unchanged");
    }
}

void Subscribe::Remove::run() const {
    const SubscriptionManager manager(workspace.paths());
    manager.remove(id);
    // rebuild runs while the text is being put together, so the line appears only once the removal
    // and the rebuild are both done.
    printLine("removed " + id + "; tables rebuilt with " + std::to_string(rebuild(workspace)) + " entries");
}

} // namespace tovi
