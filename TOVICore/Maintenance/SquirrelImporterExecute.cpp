#include "TOVICore/Maintenance/SquirrelImporter.h"

#include "TOVICore/Workspace/SettingsStore.h"

#include "TOVICore/Support/FileDescriptor.h"

#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVICore/Packages/CustomPhrases.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/Interruption.h"
#include "TOVICore/Support/UUID.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/ConfigLayers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tovi {

namespace fs = std::filesystem;
using Entries = ConfigLayers::Entries;

namespace {

constexpr std::string_view presetSchemesKey = "preset_color_schemes";

// The folder with links resolved (also when its tail doesn't exist yet) and a
// trailing "/", so that a prefix test can't take "Rime2" to be inside "Rime".
std::string resolvedFolder(const fs::path& folder) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(folder), error);
    if (error) resolved = fs::absolute(folder);
    std::string text = resolved.lexically_normal().string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

bool overlap(const std::string& a, const std::string& b) { return a.starts_with(b) || b.starts_with(a); }

// Both regular files (links followed) with the same bytes.
bool sameContents(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (!fs::is_regular_file(a, error) || !fs::is_regular_file(b, error)) return false;
    const auto size = fs::file_size(a, error);
    if (error || size != fs::file_size(b, error) || error) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::array<char, 65536> left{}, right{};
    while (first && second) {
        first.read(left.data(), left.size());
        second.read(right.data(), right.size());
        if (first.gcount() != second.gcount() ||
            !std::equal(left.begin(), left.begin() + first.gcount(), right.begin()))
            return false;
    }
    return !first.bad() && !second.bad() && first.eof() && second.eof();
}

// The file as UTF-8 text; nothing for a folder, an unreadable file or other bytes.
std::optional<std::string> utf8Contents(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    auto bytes = readFileIfPresent(file);
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// A flat "a/b" patch key with a scalar value first, else the key path inside the patch.
std::optional<std::string> referencedScheme(const ConfigValue& patch, std::string_view key) {
    if (const Entries* entries = patch.entries()) {
        const auto flat = std::find_if(entries->rbegin(), entries->rend(),
                                       [&](const ConfigValue::Entry& entry) { return entry.key == key; });
        if (flat != entries->rend()) {
            if (auto text = flat->value.stringValue()) return text;
        }
    }
    const ConfigValue* nested = patch.valueAt(key);
    return nested ? nested->stringValue() : std::nullopt;
}

std::vector<std::string> definedSchemes(const ConfigValue& patch) {
    std::vector<std::string> names;
    if (const ConfigValue* presets = patch[presetSchemesKey]; presets && presets->entries())
        for (const ConfigValue::Entry& entry : *presets->entries()) names.push_back(entry.key);
    const std::string prefix = std::string(presetSchemesKey) + "/";
    if (const Entries* entries = patch.entries())
        for (const ConfigValue::Entry& entry : *entries)
            if (entry.key.starts_with(prefix)) names.push_back(entry.key.substr(prefix.size()));
    return names;
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Copies the bytes of a regular file (a link to one followed) into a new file.
// Ctrl-C and SIGTERM are noticed between chunks, so that a large file never
// holds the import up; the caller removes what was written.
void copyFileContents(const fs::path& from, const fs::path& to) {
    // Not blocking: a FIFO put in place of the file since the plan is refused below.
    const FileDescriptor input(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (input.get() < 0) throwErrno("open", from);
    struct stat info {};
    if (::fstat(input.get(), &info) != 0) throwErrno("read attributes", from);
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        throwErrno("not a regular file", from);
    }
    FileDescriptor output(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777));
    if (output.get() < 0) throwErrno("create", to);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        throwIfInterrupted();
        const ssize_t count = ::read(input.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throwErrno("read", from);
        if (count == 0) break;
        for (ssize_t written = 0; written < count;) {
            const ssize_t n = ::write(output.get(), buffer.data() + written, static_cast<size_t>(count - written));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwErrno("write", to);
            written += n;
        }
    }
    if (::close(output.release()) != 0) throwErrno("close", to);
}

// A copy of a regular file or a folder tree in which every file is a regular
// file: a link to a regular file is copied as that file, while links to
// anything else and special files (FIFOs, sockets, devices) inside a folder
// are left out, so the copy never leads out of the workspace or loops.
void copyItem(const fs::path& from, const fs::path& to) {
    throwIfInterrupted();
    if (!fs::is_directory(fs::symlink_status(from))) return copyFileContents(from, to);
    fs::create_directory(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::file_status own = entry.symlink_status();
        const bool file = fs::is_symlink(own) ? fs::is_regular_file(entry.status()) : fs::is_regular_file(own);
        if (file || fs::is_directory(own)) copyItem(entry.path(), to / entry.path().filename());
    }
}

} // namespace

void SquirrelImporter::replace(const fs::path& target, const fs::path& withCopyOf) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder);
    const fs::path copy = folder / (".tovi-" + randomUUIDString() + "-" + target.filename().string());
    std::error_code ignored;
    try {
        copyItem(withCopyOf, copy);
        const fs::file_status old = fs::symlink_status(target);
        if (!fs::exists(old)) {
            fs::rename(copy, target);
        } else if (!fs::is_directory(old) && !fs::is_directory(fs::symlink_status(copy))) {
            fs::rename(copy, target);  // one step over the old file
        } else {
            // rename(2) can't put a folder over anything but an empty folder, nor a
            // file over a folder: the old item goes aside first.
            const fs::path aside = folder / (".tovi-old-" + randomUUIDString());
            fs::rename(target, aside);
            fs::rename(copy, target);
            fs::remove_all(aside, ignored);
        }
    } catch (...) {
        fs::remove_all(copy, ignored);
        throw;
    }
}

std::string SquirrelImporter::copyEntry(const std::string& name, const ConfigLayers& layers) const {
    const fs::path incoming = source / name;
    const fs::path target = paths.userDataDir / name;
    if (!itemExists(target) || sameContents(target, incoming)) {
        replace(target, incoming);
        return name;
    }
    if (CustomPhrases::looksLikeTable(incoming)) {
        // A table that isn't UTF-8 text can't be merged into; it goes to the
        // backup folder below rather than being rebuilt from nothing.
        if (const auto existingText = utf8Contents(target)) {
            const std::string incomingText = utf8Contents(incoming).value_or("");
            const CustomPhrases::TextMerge merge(*existingText, incomingText);
            const int added = merge.result().added;
            if (added > 0) writeFileAtomically(target, [&](const FileWriter& write) { merge.write(write); });
            return name + " (merged +" + std::to_string(added) + ")";
        }
    }
    layers.backup(target);
    replace(target, incoming);
    return name;
}

std::vector<std::string> SquirrelImporter::importSnapshots(const fs::path& syncFolder) const {
    std::vector<std::string> entries;
    for (const std::string& device : sortedEntryNames(syncFolder)) {
        const fs::path deviceFolder = syncFolder / device;
        // The report names each snapshot, and the merge after the deploy finds it by that name.
        if (!isValidUTF8(device) || !fs::is_directory(deviceFolder)) continue;
        std::vector<std::string> snapshots = sortedEntryNames(deviceFolder);
        std::erase_if(snapshots, [&](const std::string& name) {
            return !name.ends_with(".userdb.txt") || !isValidUTF8(name) || !fs::is_regular_file(deviceFolder / name);
        });
        if (snapshots.empty()) continue;
        const fs::path destination = paths.userDataDir / "sync" / device;
        fs::create_directories(destination);
        for (const std::string& name : snapshots) {
            replace(destination / name, deviceFolder / name);
            entries.push_back(device + "/" + name);
        }
    }
    return entries;
}

std::vector<std::string> SquirrelImporter::carryOverColorSchemes(const ConfigLayers& layers) const {
    const auto layer = ConfigValue::loadIfReadable(layers.importedURL(ConfigTarget::frontend()));
    const ConfigValue* patch = layer ? (*layer)["patch"] : nullptr;
    if (!patch) return {};

    const std::vector<std::string> defined = definedSchemes(*patch);
    std::vector<std::string> missing;
    for (const std::string_view key : {"style/color_scheme", "style/color_scheme_dark"}) {
        const auto name = referencedScheme(*patch, key);
        if (name && std::ranges::find(defined, *name) == defined.end()) missing.push_back(*name);
    }
    if (missing.empty()) return {};

    const auto squirrel = ConfigValue::loadIfReadable(source / "squirrel.yaml");
    const ConfigValue* schemes = squirrel ? (*squirrel)[presetSchemesKey] : nullptr;
    if (!schemes) return {};

    std::vector<std::string> carried;
    layers.updateGenerated(ConfigTarget::frontend(), [&](Entries& entries) {
        for (const std::string& name : missing) {
            const ConfigValue* scheme = (*schemes)[name];
            if (!scheme) continue;
            const std::string key = std::string(presetSchemesKey) + "/" + name;
            std::erase_if(entries, [&](const ConfigValue::Entry& entry) { return entry.key == key; });
            entries.emplace_back(key, *scheme);
            carried.push_back(name);
        }
    });
    return carried;
}

SquirrelImporter::Report SquirrelImporter::execute(const Plan& plan) const {
    if (standardized(fs::absolute(plan.source)) != standardized(fs::absolute(source)))
        throw ImportError::planMismatch();
    const std::string userFolder = resolvedFolder(paths.userDataDir);
    if (overlap(resolvedFolder(source), userFolder)) throw ImportError::sameDirectory();

    // Every patch file must read as a layer before anything is written: one
    // that doesn't would stop every later deploy, and half an import helps nobody.
    for (const Action& action : plan.actions)
        if (action.kind == Action::Kind::importCustom) ConfigLayers::patchEntries(source / action.name);

    fs::create_directories(paths.importedDir());
    Report report{source.string(), std::chrono::system_clock::now(), {}, {}, {}, {}, {}};
    const ConfigLayers layers(paths);

    bool plannedSnapshots = false;
    for (const Action& action : plan.actions) {
        switch (action.kind) {
        case Action::Kind::copy:
            report.copied.push_back(copyEntry(action.name, layers));
            break;
        case Action::Kind::importCustom: {
            const fs::path layer = layers.importedURL(*action.target);
            const fs::path incoming = source / action.name;
            if (itemExists(layer) && !sameContents(layer, incoming)) layers.backup(layer);
            replace(layer, incoming);
            layers.installShim(*action.target);
            layers.invalidateBuild(*action.target);
            report.customLayers.push_back(action.name + " → " + layer.lexically_relative(paths.userDataDir).string());
            break;
        }
        case Action::Kind::importSnapshots: {
            plannedSnapshots = true;
            const fs::path folder = action.name.starts_with('/') ? fs::path(action.name) : source / action.name;
            if (overlap(resolvedFolder(folder), userFolder)) {
                report.warnings.emplace_back(syncOverlapWarning);
                break;
            }
            try {
                std::ranges::move(importSnapshots(folder), std::back_inserter(report.snapshots));
            } catch (const fs::filesystem_error&) {
                report.warnings.push_back(syncUnreadableWarning + standardized(folder).string());
            }
            break;
        }
        case Action::Kind::skip:
            break;
        }
    }

    report.colorSchemesCarriedOver = carryOverColorSchemes(layers);
    // The schemas of the imported setup become the enabled ones; the list
    // stays as it was for a folder that lists none.
    if (!SettingsStore(paths, SettingCatalog::bundled()).keepSchemaListOf(source).empty())
        layers.installShim(ConfigTarget::defaultConfig());
    if (!plannedSnapshots) report.warnings.emplace_back(noSyncFolderWarning);
    else if (report.snapshots.empty()) {
        const auto known = ImportSource::named(paths, source);
        report.warnings.push_back(noSnapshotsWarning(known ? known->program : ""));
    }
    report.save(paths);
    return report;
}

std::string SquirrelImporter::noSnapshotsWarning(std::string_view program) {
    std::string howTo;
    if (program == "鼠须管") howTo = "在鼠须管中执行「同步用户数据」";
    else if (program.empty()) howTo = "在使用这个目录的 RIME 输入法里同步一次用户数据（它把词频写进 sync 目录）";
    else howTo = "在 " + std::string(program) + " 的 RIME 菜单里点「同步」";
    return "未找到词频快照（sync/*/*.userdb.txt）：请先" + howTo + "再导入，否则学习到的词频不会迁移。";
}

SquirrelImporter::ImportError SquirrelImporter::ImportError::sameDirectory() {
    return ImportError(Kind::sameDirectory, "导入源与 TOVI 用户目录相同或互相包含，已拒绝");
}

SquirrelImporter::ImportError SquirrelImporter::ImportError::planMismatch() {
    return ImportError(Kind::planMismatch, "导入计划与当前导入源不一致");
}

} // namespace tovi
