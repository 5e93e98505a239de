/*
 * Lists, installs and uninstalls packages of the bundled registry, as three subcommands of one
 * group. Each subcommand has its own options object and run method, and each run builds a package
 * manager over the workspace paths. Installing and uninstalling take the workspace lock before
 * touching anything and hold it to the end, while listing takes none. Changes reach the input
 * method only with a later `tovi deploy`.
 */
#include "tovi/Package.h"

#include "TOVICore/Packages/PackageManager.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Workspace/WorkspaceLock.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

namespace tovi {

namespace {

// Flushed line by line, since it also serves as the progress callback of a package installation.
void printLine(const std::string& line) { std::cout << line << "\n" << std::flush; }

// The length in bytes of the UTF-8 sequence that starts with this byte.
size_t sequenceLength(unsigned char lead) {
    // Tested from the highest lead byte down. ASCII and stray continuation bytes (0x80 to 0xBF)
    // both give 1, so a caller stepping by this length always moves on.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

} // namespace

// Cuts or pads text to a column of the given width without splitting a UTF-8 sequence. Width is
// counted in UTF-16 units, not in terminal cells: a four-byte sequence counts 2, anything shorter
// 1. With width 3, "ab" followed by a four-byte character would need 4 units, so the result is
// "ab" and one space.
std::string Package::fitted(const std::string& text, size_t width) {
    std::string result;
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        // Limited to the bytes left, so a sequence cut off at the end of the text isn't read past
        // it.
        const size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        const size_t charUnits = length == 4 ? 2 : 1;
        // Stopping before the width is exceeded keeps units at or below width, so the unsigned
        // subtraction for the padding can't wrap around.
        if (units + charUnits > width) break;
        result.append(text, at, length);
        units += charUnits;
        at += length;
    }
    return result + std::string(width - units, ' ');
}

void Package::attach(CLI::App& root, CommandRegistrations& commands) {
    CLI::App* group = root.add_subcommand("package", "Manage dictionary and schema packages from the registry.");

    // Shared with the callback, which keeps the options alive until the command runs; the other
    // two subcommands do the same.
    auto list = std::make_shared<List>();
    CLI::App* listApp = group->add_subcommand("list");
    list->workspace.attach(*listApp);
    commands.push_back({listApp, &list->workspace, [list] { list->run(); }});

    auto install = std::make_shared<Install>();
    CLI::App* installApp = group->add_subcommand("install");
    installApp->add_option("id", install->id, "Package id from `tovi package list`.")->required();
    installApp->add_option("--from-file", install->fromFile,
                           "Install from a local file instead of downloading (still sha256-verified).");
    install->workspace.attach(*installApp);
    commands.push_back({installApp, &install->workspace, [install] { install->run(); }, writesOnEveryRun});

    auto uninstall = std::make_shared<Uninstall>();
    CLI::App* uninstallApp = group->add_subcommand("uninstall");
    uninstallApp->add_option("id", uninstall->id)->required();
    uninstall->workspace.attach(*uninstallApp);
    commands.push_back({uninstallApp, &uninstall->workspace, [uninstall] { uninstall->run(); }, writesOnEveryRun});
}

void Package::List::run() const {
    const DictionaryRegistry& registry = DictionaryRegistry::bundled();
    const PackageManager manager(workspace.paths(), registry);
    for (const DictionaryPackage& package : registry.packages) {
        // Asked per registry package, so an installed package that the registry doesn't hold has
        // no line here.
        const auto installed = manager.installed(package.id);
        const std::string state = installed ? "installed " + installed->version : "-";
        printLine(fitted(package.id, 16) + " " + fitted(package.version(), 12) + " " + fitted(state, 22) + " " +
                  package.title + " \u00b7 " + package.license);
    }
}

void Package::Install::run() const {
    const TOVIPaths paths = workspace.paths();
    // Taken before the manager is built and kept until run returns, so the whole installation
    // happens under it.
    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(paths);
    const DictionaryRegistry& registry = DictionaryRegistry::bundled();
    const PackageManager manager(paths, registry);

    // The packages it requires and lacks come first, in the same installation.
    const auto archive = fromFile ? std::optional(std::filesystem::absolute(*fromFile)) : std::nullopt;
    // The records hold the required packages first and the requested one last, which the loop
    // below relies on. printLine receives the progress messages.
    const std::vector<InstalledPackage> records = manager.installWithRequirements(id, archive, printLine);
    for (const InstalledPackage& record : records) {
        // Compares addresses, which works because record is a reference into the vector: all but
        // the last element are requirements.
        const bool required = &record != &records.back();
        printLine("installed " + record.id + "@" + record.version + ": " + std::to_string(record.files.size()) +
                  " files" + (required ? " (required by " + id + ")" : ""));
        if (record.backupDir) printLine("backed up overwritten files to " + *record.backupDir);
    }
    printLine("run `tovi deploy` to apply");
}

void Package::Uninstall::run() const {
    const TOVIPaths paths = workspace.paths();
    const WorkspaceLock lock = WorkspaceOptions::lockWithoutWaiting(paths);
    const DictionaryRegistry& registry = DictionaryRegistry::bundled();
    const PackageManager manager(paths, registry);

    // No schema may keep naming a language model whose file goes away.
    const auto package = registry.package(id);
    // Only an installed model package whose file ends in ".gram" needs its references removed; for
    // any other the settings stay untouched.
    if (package && package->kind == DictionaryPackage::Kind::model && package->source.filename &&
        package->source.filename->ends_with(".gram") && manager.installed(id)) {
        const std::string& filename = *package->source.filename;
        SettingsStore(paths, SettingCatalog::bundled())
            .disableLanguageModelReferences(filename.substr(0, filename.size() - 5));
        printLine("disabled model references; run `tovi deploy` to apply");
    }

    // Runs after the references are gone, so a removal that fails leaves a model nobody names, not
    // a name without its file.
    const PackageManager::RemovalResult result = manager.uninstall(id);
    printLine("removed " + std::to_string(result.removed.size()) + " files");
    // Files the manager reports as modified stay in place and are named, so the user can deal with
    // them.
    if (!result.kept.empty())
        printLine("kept " + std::to_string(result.kept.size()) + " modified files: " + joined(result.kept));
}

} // namespace tovi
