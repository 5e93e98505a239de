#include "TOVICore/Workspace/ConfigLayers.h"

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/FileLock.h"
#include "TOVICore/Support/SHA256.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Support/Url.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;
using Entry = ConfigValue::Entry;
using LayerError = ConfigLayers::LayerError;

namespace {

constexpr std::string_view patchKey = "patch";

std::string lastComponent(const fs::path& file) { return file.filename().string(); }

void requireFileName(const std::string& name) {
    // The longest file made of the name is name + ".custom.yaml", as long as a schema's.
    if (!ConfigTarget::isUsableSchemaID(name)) throw LayerError::invalidName(name);
}

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The file's bytes; nothing when it is missing. When it can't be opened or read,
// error holds the reason.
std::optional<std::string> readBytes(const fs::path& file, int& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (isMissing(errno)) return std::nullopt;
        error = errno;
        return std::string();
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return bytes;
}

// The text of a layer file; nothing when it is missing. A file the system
// can't read (a folder in its place, no permission) fails as a FileError, one
// that isn't UTF-8 is an unreadable layer.
std::optional<std::string> readLayerText(const fs::path& file) {
    int error = 0;
    auto bytes = readBytes(file, error);
    if (error != 0)
        throw FileError::from(fs::filesystem_error("read", file, std::error_code(error, std::generic_category())));
    if (bytes && !isValidUTF8(*bytes)) throw LayerError::unreadable(file, "文件不是 UTF-8 文本");
    return bytes;
}

// The file as UTF-8 text; nothing when it is missing, can't be read or isn't UTF-8.
std::optional<std::string> readUTF8(const fs::path& file) {
    int error = 0;
    auto bytes = readBytes(file, error);
    if (error != 0 || !bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// "2025-03-01T081500Z": the UTC internet date-time without its colons.
std::string backupStamp() {
    std::string stamp = iso8601String(std::chrono::system_clock::now());
    std::erase(stamp, ':');
    return stamp;
}

std::string emptyPatchText() { return std::string(patchKey) + ": {}\n"; }

std::string patchDocumentText(const ConfigLayers::Entries& entries) {
    if (entries.empty()) return emptyPatchText();
    return ConfigValue::map({Entry(std::string(patchKey), ConfigValue::map(entries))}).yamlString();
}

// librime refuses the whole patch, and every configuration built from it, for
// one empty key in it.
constexpr const char* emptyPatchKey = "patch 中有一个空的键（\"\"），RIME 会因此拒绝整个补丁";

ConfigLayers::Entries entriesOfDocument(const ConfigValue& document, const fs::path& file) {
    const ConfigValue* patch = document[patchKey];
    if (!patch || patch->isNull()) return {};
    const auto* entries = patch->entries();
    if (!entries) throw LayerError::notAPatch(file);
    if (std::ranges::any_of(*entries, [](const Entry& entry) { return entry.key.empty(); }))
        throw LayerError::unreadable(file, emptyPatchKey);
    return *entries;
}

bool isCollectionKey(std::string_view key) {
    return std::any_of(ConfigLayers::collectionKeys.begin(), ConfigLayers::collectionKeys.end(),
                       [&](std::string_view collection) { return canonicallyEqual(key, collection); });
}

bool isList(const ConfigValue& value) { return value.kind() == ConfigValue::Kind::List; }

void appendItems(ConfigValue& list, const ConfigValue& more) {
    auto* items = list.mutableListValue();
    const auto* extra = more.listValue();
    items->insert(items->end(), extra->begin(), extra->end());
}

} // namespace

// LayerError

LayerError::LayerError(Kind kind, fs::path file, std::string detail, std::string description)
    : Error(std::move(description)), kind_(kind), file_(std::move(file)), detail_(std::move(detail)) {}

LayerError LayerError::unreadable(fs::path file, std::string detail) {
    // Named with its folder: several layers share a name ("default.custom.yaml").
    std::string description = "无法解析 " + escapingControlCharacters(file.string()) + "：" + detail;
    return LayerError(Kind::Unreadable, std::move(file), std::move(detail), std::move(description));
}

LayerError LayerError::notAdoptable(fs::path file, const std::string& problem, const std::string& remedy,
                                    const std::string& detail) {
    std::string description = "无法接管 " + file.string() + "：" + problem +
                              "。它和其他文件都原样留在原处，没有写入任何文件；请" + remedy +
                              "（或把它移出这个文件夹）后重试。";
    if (!detail.empty()) description += "\n" + detail;
    return LayerError(Kind::NotAdoptable, std::move(file), detail, std::move(description));
}

LayerError LayerError::notAPatch(fs::path file) {
    std::string description = lastComponent(file) + " 的 patch 不是映射（map）";
    return LayerError(Kind::NotAPatch, std::move(file), {}, std::move(description));
}

LayerError LayerError::invalidName(std::string name) {
    std::string description = "配置名称不能用作文件名：“" + name + "”";
    return LayerError(Kind::InvalidName, {}, std::move(name), std::move(description));
}

LayerError LayerError::invalidSchemaID(std::string schemaID) {
    std::string description = "方案 ID 不能用作文件名（为空、含 / 或太长）：“" + schemaID + "”";
    return LayerError(Kind::InvalidName, {}, std::move(schemaID), std::move(description));
}

// Locations

fs::path ConfigLayers::shimURL(const ConfigTarget& target) const {
    const std::string name = target.customName();
    requireFileName(name);
    return paths.userDataDir / (name + ".custom.yaml");
}

fs::path ConfigLayers::importedURL(const ConfigTarget& target) const {
    const std::string name = target.customName();
    requireFileName(name);
    return paths.importedDir() / (name + ".custom.yaml");
}

fs::path ConfigLayers::generatedURL(const ConfigTarget& target) const {
    const std::string name = target.customName();
    requireFileName(name);
    return paths.generatedDir() / (name + ".yaml");
}

std::optional<fs::path> ConfigLayers::defaultsURL(const ConfigTarget& target) const {
    const std::string name = target.customName();
    requireFileName(name);
    const fs::path relative = fs::path("tovi") / "defaults" / (name + ".yaml");
    std::error_code error;
    if (fs::exists(paths.userDataDir / relative, error)) return paths.userDataDir / relative;
    if (paths.sharedDataDir && fs::exists(*paths.sharedDataDir / relative, error)) {
        return *paths.sharedDataDir / relative;
    }
    return std::nullopt;
}

bool ConfigLayers::hasForeignCustomFile(const ConfigTarget& target) const {
    try {
        const auto text = readUTF8(shimURL(target));
        return text && !text->starts_with(shimMarker);
    } catch (const LayerError&) {
        return false;
    }
}

// Adoption

namespace {

// The place at the head of libyaml's messages ("3:5: error: …") in words.
std::string placeIn(const std::string& yamlMessage) {
    unsigned line = 0, column = 0;
    if (std::sscanf(yamlMessage.c_str(), "%u:%u:", &line, &column) != 2) return {};
    return "（第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列）";
}

// What adopting the foreign patch file brings into the imported layer.
void requireAdoptable(const fs::path& file, const std::string& text) {
    ConfigValue document;
    try {
        document = ConfigValue::parse(text);
    } catch (const YAMLError& error) {
        throw LayerError::notAdoptable(file, "它不是有效的 YAML" + placeIn(error.description()), "修正它",
                                       file.string() + ":" + error.description());
    }
    try {
        entriesOfDocument(document, file);
    } catch (const LayerError& error) {
        throw LayerError::notAdoptable(
            file, error.kind() == LayerError::Kind::NotAPatch ? "其中的 patch 不是映射（map）" : emptyPatchKey, "修正它");
    }
}

} // namespace

void ConfigLayers::checkAdoptable(const std::vector<ConfigTarget>& targets) const {
    for (const ConfigTarget& target : targets) {
        const fs::path shim = shimURL(target);
        int error = 0;
        const auto bytes = readBytes(shim, error);
        std::error_code ignored;
        if (error != 0 && !fs::is_directory(shim, ignored)) {
            const auto reason = FileError::from(fs::filesystem_error("read", shim, std::error_code(error, std::generic_category())));
            throw LayerError::notAdoptable(shim, "无法读取它（" + reason.description() + "）", "让当前用户能读取它");
        }
        // A managed file, or one that isn't text (kept in the backup folder), is not adopted.
        if (!bytes || !isValidUTF8(*bytes) || bytes->starts_with(shimMarker)) continue;
        requireAdoptable(shim, *bytes);
    }
}

// Reading layers

ConfigLayers::Entries ConfigLayers::patchEntries(const std::optional<fs::path>& file) {
    if (!file) return {};
    const auto text = readLayerText(*file);
    if (!text) return {};
    ConfigValue document;
    try {
        document = ConfigValue::parse(*text);
    } catch (const YAMLError& error) {
        throw LayerError::unreadable(*file, error.description());
    }
    return entriesOfDocument(document, *file);
}

ConfigLayers::Entries ConfigLayers::defaultsPatch(const ConfigTarget& target) const {
    return patchEntries(defaultsURL(target));
}

ConfigLayers::Entries ConfigLayers::importedPatch(const ConfigTarget& target) const {
    return patchEntries(importedURL(target));
}

ConfigLayers::Entries ConfigLayers::generatedPatch(const ConfigTarget& target) const {
    return patchEntries(generatedURL(target));
}

std::optional<ConfigValue> ConfigLayers::generatedValue(const ConfigTarget& target, std::string_view keypath) const {
    try {
        return lastValue(generatedPatch(target), keypath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ConfigValue> ConfigLayers::lastValue(const Entries& entries, std::string_view keypath) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (canonicallyEqual(entry->key, keypath)) return entry->value;
    }
    return std::nullopt;
}

ConfigLayers::Entries ConfigLayers::shippedPatch(const ConfigTarget& target) const {
    Entries entries = defaultsPatch(target);
    // The shipped schema list is for a folder without one of its own: a setup's
    // own default.yaml keeps its list.
    if (target.kind() != ConfigTarget::Kind::Default) return entries;
    const auto own = ConfigValue::loadIfReadable(paths.userDataDir / "default.yaml");
    const ConfigValue* list = own ? own->valueAt("schema_list") : nullptr;
    if (!list || !list->listValue()) return entries;
    std::erase_if(entries, [](const Entry& entry) {
        const std::string key = canonicalForm(entry.key);
        return key == "schema_list" || key.starts_with("schema_list/");
    });
    return entries;
}

ConfigLayers::Entries ConfigLayers::composedPatch(const ConfigTarget& target) const {
    return compose({shippedPatch(target), importedPatch(target), generatedPatch(target)});
}

// Composing

ConfigLayers::Entries ConfigLayers::expandCollections(const Entry& entry) {
    if (!isCollectionKey(entry.key)) return {entry};
    if (entry.value.kind() == ConfigValue::Kind::String && entry.value.stringValue()->empty()) {
        return {Entry(entry.key, ConfigValue())};
    }
    const auto* members = entry.value.entries();
    if (!members || members->empty()) return {entry};
    Entries directives;
    Entries expanded;
    for (const Entry& member : *members) {
        if (member.key.starts_with("__")) directives.push_back(member);
        else expanded.emplace_back(entry.key + "/" + member.key, member.value);
    }
    if (!directives.empty()) expanded.insert(expanded.begin(), Entry(entry.key + "/+", ConfigValue::map(directives)));
    return expanded;
}

ConfigLayers::Entries ConfigLayers::compose(const std::vector<Entries>& layers) {
    // Keys are compared in their canonical form, worked out once per entry.
    struct Keyed {
        Entry entry;
        std::string key;
    };
    std::vector<Keyed> result;
    const auto lastWithKey = [&](auto matches) -> Keyed* {
        for (auto item = result.rbegin(); item != result.rend(); ++item) {
            if (matches(item->key)) return &*item;
        }
        return nullptr;
    };
    const auto concatenated = [](Keyed* target, const ConfigValue& value) {
        if (!target || !isList(target->entry.value) || !isList(value)) return false;
        appendItems(target->entry.value, value);
        return true;
    };

    for (const Entries& layer : layers) {
        std::vector<Keyed> kept;
        for (const Entry& original : layer) {
            for (Entry& entry : expandCollections(original)) {
                std::string key = canonicalForm(entry.key);
                if (key.ends_with("/+")) {
                    const std::string base = key.substr(0, key.size() - 2);
                    const std::string replacing = base + "/=";
                    if (concatenated(lastWithKey([&](const std::string& k) { return k == base || k == replacing; }),
                                     entry.value) ||
                        concatenated(lastWithKey([&](const std::string& k) { return k == key; }), entry.value)) {
                        continue;
                    }
                } else {
                    const std::string base = key.ends_with("/=") ? key.substr(0, key.size() - 2) : key;
                    const std::string replacing = base + "/=";
                    const std::string beneath = base + "/";
                    std::erase_if(result, [&](const Keyed& item) {
                        return item.key == key || item.key == base || item.key == replacing ||
                               item.key.starts_with(beneath);
                    });
                }
                kept.push_back({std::move(entry), std::move(key)});
            }
        }
        std::move(kept.begin(), kept.end(), std::back_inserter(result));
    }

    Entries entries;
    entries.reserve(result.size());
    for (Keyed& item : result) entries.push_back(std::move(item.entry));
    return entries;
}

// Named list elements

namespace {

bool isNamedElement(std::string_view segment) {
    return segment.starts_with('@') && segment.find('=') != std::string_view::npos;
}

std::string joinedSegments(const std::vector<std::string>& segments, size_t count) {
    std::string path;
    for (size_t index = 0; index < count; ++index) path += (index ? "/" : "") + segments[index];
    return path;
}

bool namesAnElement(std::string_view keypath) {
    return std::ranges::any_of(pathSegments(keypath), isNamedElement);
}

} // namespace

std::optional<std::string> ConfigLayers::resolveNamedElements(
    std::string_view keypath, const std::function<const ConfigValue*(const std::string&)>& listAt) {
    if (!namesAnElement(keypath)) return std::string(keypath);
    std::vector<std::string> segments = pathSegments(keypath);
    for (size_t index = 0; index < segments.size(); ++index) {
        if (!isNamedElement(segments[index])) continue;
        const size_t equals = segments[index].find('=');
        const std::string field = segments[index].substr(1, equals - 1);
        const std::string wanted = segments[index].substr(equals + 1);
        const ConfigValue* list = listAt(joinedSegments(segments, index));
        if (!list || !list->listValue()) return std::nullopt;
        const auto& elements = *list->listValue();
        const auto match = std::find_if(elements.begin(), elements.end(), [&](const ConfigValue& element) {
            const ConfigValue* value = element[field];
            const auto text = value ? value->stringValue() : std::nullopt;
            return text && canonicallyEqual(*text, wanted);
        });
        if (match == elements.end()) return std::nullopt;
        segments[index] = "@" + std::to_string(match - elements.begin());
    }
    return joinedSegments(segments, segments.size());
}

void ConfigLayers::placeNamedElements(const ConfigTarget& target, Entries& entries) const {
    if (std::none_of(entries.begin(), entries.end(), [](const Entry& entry) { return namesAnElement(entry.key); }))
        return;
    // The lists as the configuration holds them before this patch: its source
    // in the first folder librime builds it from, else (a list coming from an
    // included file) as last built.
    const std::string file = target.configID() + ".yaml";
    std::optional<ConfigValue> source;
    for (const fs::path& folder : SchemaDiscovery::sourceFolders(paths))
        if ((source = ConfigValue::loadIfReadable(folder / file))) break;
    // The build is read only for a list the source doesn't hold itself.
    std::optional<std::optional<ConfigValue>> built;
    const auto builtValueAt = [&](const std::string& path) -> const ConfigValue* {
        if (!built) built = ConfigValue::loadIfReadable(paths.stagingDir() / file);
        return *built ? (*built)->valueAt(path) : nullptr;
    };
    Entries placed;
    for (const Entry& entry : entries) {
        if (!namesAnElement(entry.key)) {
            placed.push_back(entry);
            continue;
        }
        const auto listAt = [&](const std::string& path) -> const ConfigValue* {
            // A list this patch sets itself, earlier, is the one the element is in.
            for (auto earlier = placed.rbegin(); earlier != placed.rend(); ++earlier)
                if (canonicallyEqual(earlier->key, path)) return &earlier->value;
            const ConfigValue* list = source ? source->valueAt(path) : nullptr;
            if (list && list->listValue()) return list;
            return builtValueAt(path);
        };
        if (auto key = resolveNamedElements(entry.key, listAt)) placed.emplace_back(std::move(*key), entry.value);
    }
    entries = std::move(placed);
}

// Softening references

void ConfigLayers::softenMissingReferences(ConfigValue& value) const {
    if (auto* items = value.mutableListValue()) {
        for (ConfigValue& item : *items) softenMissingReferences(item);
        return;
    }
    auto* entries = value.mutableEntries();
    if (!entries) return;
    for (Entry& entry : *entries) {
        const bool reference = entry.key == "__include" || entry.key == "__patch";
        if (reference && entry.value.kind() == ConfigValue::Kind::String) {
            entry.value = ConfigValue(softened(*entry.value.stringValue()));
        } else if (auto* items = reference ? entry.value.mutableListValue() : nullptr) {
            for (ConfigValue& item : *items) {
                if (item.kind() == ConfigValue::Kind::String) item = ConfigValue(softened(*item.stringValue()));
                else softenMissingReferences(item);
            }
        } else {
            softenMissingReferences(entry.value);
        }
    }
}

std::string ConfigLayers::softened(std::string_view reference) const {
    const std::string unchanged(reference);
    if (reference.ends_with("?") || !paths.sharedDataDir) return unchanged;
    const size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return unchanged;
    std::string_view name = reference.substr(0, colon);
    if (name.ends_with(".yaml")) name.remove_suffix(5);
    // Joined as text: the name is only looked up, and must not escape as an absolute path.
    const std::string fileName = "/" + std::string(name) + ".yaml";
    std::error_code error;
    if (fs::exists(paths.userDataDir.string() + fileName, error) ||
        fs::exists(paths.sharedDataDir->string() + fileName, error)) {
        return unchanged;
    }
    return unchanged + "?";
}

// Writing

std::string ConfigLayers::shimText(const ConfigTarget& target, const Entries& entries) const {
    const std::string name = target.customName();
    std::string text = std::string(shimMarker) + " — do not edit by hand; regenerated before every deploy.\n"
                       "# Layers, in order (later wins):\n"
                       "#   defaults   tovi/defaults/" + name + ".yaml (shipped with TOVI)\n"
                       "#   imported   tovi/imported/" + name + ".custom.yaml (edit this for hand-written patches)\n"
                       "#   generated  tovi/generated/" + name + ".yaml (TOVI Settings)\n";
    if (entries.empty()) return text + emptyPatchText();
    ConfigValue document = ConfigValue::map({Entry(std::string(patchKey), ConfigValue::map(entries))});
    softenMissingReferences(document);
    return text + document.yamlString();
}

// A file that exists but is not UTF-8 text can't be adopted or compared; it goes
// to the backup folder rather than being overwritten.
void ConfigLayers::backupIfUndecodable(const fs::path& file) const {
    std::error_code error;
    if (!itemExists(file) || fs::is_directory(file, error) || readUTF8(file)) return;
    backup(file);
}

namespace {

// Guards what this process reports of its regenerations: saved hand edits, left-out schemas.
std::mutex reportsMutex;
std::vector<ConfigLayers::SavedHandEdit> savedHandEdits;
std::vector<std::string> leftOutSchemaIDs;

// Takes the schemas whose ids can't be file names out of the lists of a
// default configuration's patch, noting their ids.
void leaveOutUnusableSchemas(ConfigLayers::Entries& entries) {
    for (Entry& entry : entries) {
        if (entry.key != "schema_list" && entry.key != "schema_list/+" && entry.key != "schema_list/=") continue;
        auto* items = entry.value.mutableListValue();
        if (!items) continue;
        std::erase_if(*items, [](const ConfigValue& item) {
            const ConfigValue* schema = item["schema"];
            const auto id = schema ? schema->stringValue() : std::nullopt;
            if (!id || ConfigTarget::isUsableSchemaID(*id)) return false;
            const std::lock_guard lock(reportsMutex);
            if (std::find(leftOutSchemaIDs.begin(), leftOutSchemaIDs.end(), *id) == leftOutSchemaIDs.end())
                leftOutSchemaIDs.push_back(*id);
            return true;
        });
    }
}

// The digests file: "file name<TAB>digest" lines; unreadable lines are skipped.
std::map<std::string, std::string> readDigests(const fs::path& file) {
    std::map<std::string, std::string> digests;
    const auto text = readUTF8(file);
    if (!text) return digests;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        if (const size_t tab = line.find('\t'); tab != std::string_view::npos)
            digests[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
        start = end + 1;
    }
    return digests;
}

} // namespace

bool ConfigLayers::differsFromWritten(const fs::path& shim, std::string_view present) const {
    const auto digests = readDigests(writtenDigestsURL());
    const auto written = digests.find(lastComponent(shim));
    return written != digests.end() && written->second != SHA256::ofData(present);
}

void ConfigLayers::recordWritten(const fs::path& shim, std::string_view text) const noexcept {
    try {
        auto digests = readDigests(writtenDigestsURL());
        digests[lastComponent(shim)] = SHA256::ofData(text);
        std::string lines;
        for (const auto& [name, digest] : digests) lines += name + "\t" + digest + "\n";
        writeFileAtomically(writtenDigestsURL(), lines);
    } catch (const std::exception&) {
        // A lost record costs at most a needless backup at a later regeneration.
    }
}

std::vector<ConfigLayers::SavedHandEdit> ConfigLayers::takeSavedHandEdits() {
    const std::lock_guard lock(reportsMutex);
    return std::exchange(savedHandEdits, {});
}

std::vector<std::string> ConfigLayers::takeLeftOutSchemaIDs() {
    const std::lock_guard lock(reportsMutex);
    return std::exchange(leftOutSchemaIDs, {});
}

void ConfigLayers::installShim(const ConfigTarget& target) const {
    shimURL(target);  // a name that can't be a file name is refused before the lock file is made
    const FileLock lock(layerLockURL());
    installShimHoldingLock(target);
}

void ConfigLayers::installShimHoldingLock(const ConfigTarget& target) const {
    const fs::path shim = shimURL(target);
    const fs::path imported = importedURL(target);
    fs::create_directories(paths.importedDir());
    fs::create_directories(paths.generatedDir());

    checkAdoptable({target});
    std::optional<std::string> present = readUTF8(shim);
    if (present && !present->starts_with(shimMarker)) {
        if (itemExists(imported)) backup(imported);
        moveItem(shim, imported);
        present.reset();
    }

    Entries entries = composedPatch(target);
    placeNamedElements(target, entries);
    if (target.kind() == ConfigTarget::Kind::Default) leaveOutUnusableSchemas(entries);
    const std::string text = shimText(target, entries);
    if (present && canonicallyEqual(*present, text)) return;
    backupIfUndecodable(shim);
    // The header asks not to, yet a managed file edited by hand holds the
    // user's own text: it is kept in the backup folder, not overwritten.
    if (present && differsFromWritten(shim, *present)) {
        SavedHandEdit edit{shim, backup(shim), imported};
        const std::lock_guard lock(reportsMutex);
        savedHandEdits.push_back(std::move(edit));
    }
    writeFileAtomically(shim, text);
    recordWritten(shim, text);
    invalidateBuild(target);
}

namespace {

void writeGeneratedLayer(const fs::path& file, const std::function<void(ConfigLayers::Entries&)>& change) {
    ConfigLayers::Entries entries = ConfigLayers::patchEntries(file);
    change(entries);
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, std::string(ConfigLayers::generatedHeader) + "\n" + patchDocumentText(entries));
}

} // namespace

void ConfigLayers::updateGenerated(const ConfigTarget& target, const std::function<void(Entries&)>& change) const {
    const fs::path file = generatedURL(target);
    const FileLock lock(layerLockURL());
    checkAdoptable({target});
    writeGeneratedLayer(file, change);
    installShimHoldingLock(target);
}

void ConfigLayers::updateGeneratedLayer(const ConfigTarget& target, const std::function<void(Entries&)>& change) const {
    const fs::path file = generatedURL(target);
    const FileLock lock(layerLockURL());
    writeGeneratedLayer(file, change);
}

void ConfigLayers::setGenerated(const ConfigTarget& target, std::string_view keypath,
                                std::optional<ConfigValue> value) const {
    updateGenerated(target, [&](Entries& entries) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return canonicallyEqual(e.key, keypath); });
        if (entry == entries.end()) {
            if (value) entries.emplace_back(std::string(keypath), std::move(*value));
        } else if (value) {
            entry->value = std::move(*value);
        } else {
            entries.erase(entry);
        }
    });
}

void ConfigLayers::writeImported(const ConfigTarget& target, std::string_view yaml) const {
    const fs::path file = importedURL(target);
    entriesOfDocument(ConfigValue::parse(yaml), file);
    const FileLock lock(layerLockURL());
    fs::create_directories(paths.importedDir());
    backupIfUndecodable(file);
    writeFileAtomically(file, yaml);
    installShimHoldingLock(target);
}

fs::path ConfigLayers::backup(const fs::path& file) const {
    // A folder (an import replaces folders too) is renamed over an empty one.
    std::error_code error;
    const bool isFolder = fs::is_directory(fs::symlink_status(file, error));
    const fs::path name = lastComponent(file);
    const fs::path destination =
        claimUnusedName(paths.toviDir() / "backup" / backupStamp(), isFolder ? name.string() : name.stem().string(),
                        isFolder ? "" : name.extension().string(), isFolder ? KeptItem::folder : KeptItem::file);
    try {
        moveItem(file, destination);
    } catch (...) {
        std::error_code ignored;
        fs::remove(destination, ignored);
        throw;
    }
    return destination;
}

// Dirty lists and managed targets

std::set<std::string> ConfigLayers::readIDList(const fs::path& file) {
    std::set<std::string> ids;
    const auto text = readUTF8(file);
    if (!text) return ids;
    size_t start = 0;
    while (start <= text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        if (end > start) ids.insert(text->substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

void ConfigLayers::writeIDList(const fs::path& file, const std::set<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) text += '\n';
        text += id;
    }
    writeFileAtomically(file, text);
}

void ConfigLayers::invalidateBuild(const ConfigTarget& target) const noexcept {
    try {
        std::set<std::string> ids = readIDList(dirtyURL());
        ids.insert(target.configID());
        std::error_code ignored;
        fs::create_directories(paths.toviDir(), ignored);
        writeIDList(dirtyURL(), ids);
    } catch (const std::exception&) {
        // The list is advisory: a lost mark costs a rebuild on a later deploy.
    }
}

std::set<std::string> ConfigLayers::dirtyTargets() const {
    std::set<std::string> ids = readIDList(dirtyURL());
    ids.merge(readIDList(deployingURL()));
    return ids;
}

std::vector<ConfigTarget> ConfigLayers::managedTargets() const {
    constexpr std::string_view suffix = ".custom.yaml";
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator item(paths.userDataDir, error), end; !error && item != end; item.increment(error)) {
        names.push_back(item->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<ConfigTarget> targets;
    for (const std::string& name : names) {
        if (!name.ends_with(suffix)) continue;
        const std::string customName = name.substr(0, name.size() - suffix.size());
        if (customName == "." || customName == "..") continue;
        const ConfigTarget target = ConfigTarget::fromCustomName(customName);
        if (!hasForeignCustomFile(target)) targets.push_back(target);
    }
    return targets;
}

} // namespace tovi
