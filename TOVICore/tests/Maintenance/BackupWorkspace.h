/*
 * Builds a throwaway RIME user folder and statistics folder on disk, hands out a BackupManager
 * pointed at them, and states which members a backup of them should hold. The constructor does all
 * the writing, so a test can call manager() straight away and compare its archive with
 * expectedMembers(). snapshot() turns a folder into a map, so that two states of it can be
 * compared with one equality check. While an object lives, TMPDIR points at its second temporary
 * folder, where temporaryItems() shows what an operation left behind.
 */
#pragma once

#include "TOVICore/Maintenance/BackupManager.h"
#include "TOVICore/tests/TestSupport.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tovi::test {

// A workspace with every kind of item the backup's member rule tells apart,
// a statistics folder, and a private temporary folder (TMPDIR) for staging.
class BackupWorkspace {
public:
    BackupWorkspace() {
        // Each pair is a path relative to user() and the file's text. Many entries come as near
        // twins, of which expectedMembers() lists just one: ice.custom.yaml but not
        // default.custom.yaml with its managed header, lua/helper.lua but not
        // lua/build/compiled.lua, sync/abc/luna_pinyin.userdb.txt but not the snapshots one level
        // higher or deeper. An entry added here needs the same decision in expectedMembers().
        const std::vector<std::pair<std::string, std::string>> userFiles{
            {"luna_pinyin.schema.yaml", "schema:\n  schema_id: luna_pinyin\n"},
            {"my.dict.yaml", "---\nname: my\n...\n"},
            {"rime.lua", "-- lua\n"},
            {"custom_phrase.txt", "你好\tnh\t1\n"},
            {"custom_phrase_double.txt", "再见\tzj\t1\n"},
            {"default.custom.yaml", "# Managed by TOVI\n"},
            {"installation.yaml", "installation_id: x\n"},
            {"user.yaml", "var: {}\n"},
            {"notes.txt", "notes\n"},
            {".hidden.schema.yaml", "hidden\n"},
            {"lua/helper.lua", "return {}\n"},
            {"lua/build/compiled.lua", "compiled\n"},
            {"lua/.cache", "cache\n"},
            {"opencc/t2s.json", "{}\n"},
            {"build/default.yaml", "built\n"},
            {"trash/old.txt", "old\n"},
            {"cn_dicts/base.dict.yaml", "dict\n"},
            {"default.yaml", "schema_list: []\n"},
            {"symbols_v.yaml", "punctuator: {}\n"},
            {"ice.custom.yaml", "patch: {}\n"},
            {"logs/rime.tovi.INFO", "log\n"},
            {"sync/abc/luna_pinyin.userdb.txt", "# snapshot\n"},
            {"sync/abc/installation.yaml", "installation_id: abc\n"},
            {"sync/abc/deep/x.userdb.txt", "deep\n"},
            {"sync/top.userdb.txt", "top\n"},
            {"luna_pinyin.userdb/CURRENT", "live\n"},
            {"tovi/generated/default.yaml", "patch: {}\n"},
            {"tovi/imported/default.custom.yaml", "patch: {}\n"},
            {"tovi/subscriptions/words.txt", "词\n"},
            {"tovi/subscriptions/.fingerprint", "abc\n"},
            {"tovi/packages/mini.json", "{}"},
            {"tovi/features.json", "{}"},
            {"tovi/snippets.json", "[]"},
            {"tovi/subscriptions.json", "[]"},
            {"tovi/app-recommendations.json", "{}"},
            {"tovi/packages.json", "{}"},
            {"tovi/update.json", "{}"},
            {"tovi/cache/download.zip", "zip"},
            {"tovi/backup/old.txt", "old"},
            {"tovi/.lock", ""},
            {"tovi/.dirty", "default\n"},
        };
        for (const auto& [name, text] : userFiles) writeFile(user() / name, text);
        // Made after the loop because create_symlink needs user() to exist already. The link ends
        // in .schema.yaml and points at a file that is itself a member, so its absence from the
        // expected list comes from being a link, not from its name or target.
        std::filesystem::create_symlink(user() / "luna_pinyin.schema.yaml", user() / "linked.schema.yaml");
        // The dated file and the nested Activity file are expected members; the dot file beside
        // them is not.
        writeFile(stats() / "2025-03-01.json", "{\"words\":{}}");
        writeFile(stats() / "Activity/2025-03.json", "{}");
        writeFile(stats() / ".hidden", "x");
    }

    // The members the workspace's backup holds, with statistics.
    static std::vector<std::string> expectedMembers() {
        // Sorted by bytes, so '.' comes before '/' and '_': subscriptions.json precedes
        // subscriptions/words.txt. The prefixes are the archive's own lower-case "rime/" and
        // "stats/", not the folder names "Rime" and "Stats" used on disk.
        return {"rime/cn_dicts/base.dict.yaml",
                "rime/custom_phrase.txt",
                "rime/custom_phrase_double.txt",
                "rime/default.yaml",
                "rime/ice.custom.yaml",
                "rime/lua/helper.lua",
                "rime/luna_pinyin.schema.yaml",
                "rime/my.dict.yaml",
                "rime/notes.txt",
                "rime/opencc/t2s.json",
                "rime/rime.lua",
                "rime/symbols_v.yaml",
                "rime/sync/abc/luna_pinyin.userdb.txt",
                "rime/tovi/app-recommendations.json",
                "rime/tovi/features.json",
                "rime/tovi/generated/default.yaml",
                "rime/tovi/imported/default.custom.yaml",
                "rime/tovi/packages/mini.json",
                "rime/tovi/snippets.json",
                "rime/tovi/subscriptions.json",
                "rime/tovi/subscriptions/words.txt",
                "stats/2025-03-01.json",
                "stats/Activity/2025-03.json"};
    }

    std::filesystem::path user() const { return root_ / "Rime"; }
    std::filesystem::path stats() const { return root_ / "Stats"; }
    // The constructor doesn't create this folder, so a test can see whether an operation made it.
    std::filesystem::path safety() const { return root_ / "Backups"; }
    std::filesystem::path temporary() const { return temporary_.path(); }
    const std::filesystem::path& root() const { return root_.path(); }
    // Each call builds a new manager over the same three folders, so nothing held in one manager
    // carries over to the next.
    BackupManager manager() const { return BackupManager(TOVIPaths(user()), stats(), safety()); }

    // Every item below the folder: path to its type and contents (or link target).
    static std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
        std::map<std::string, std::string> items;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            // Names are relative to the folder, so snapshots of two different folders with the
            // same contents compare equal.
            const std::string name = entry.path().lexically_relative(folder).string();
            // The link test has to come first: is_directory() and reading the file both follow
            // links, so a link would otherwise be recorded as whatever it points at, and a
            // dangling one could not be read.
            if (entry.is_symlink()) items[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
            else if (entry.is_directory()) items[name] = "folder";
            else items[name] = "file " + readFile(entry.path());
        }
        return items;
    }

    // The names in the private temporary folder.
    std::vector<std::string> temporaryItems() const {
        std::vector<std::string> names;
        // directory_iterator gives no fixed order and the names are not sorted here, so sort them
        // before comparing more than one.
        for (const auto& entry : std::filesystem::directory_iterator(temporary())) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    TempDir root_;
    // Must stay above tmpdir_, whose initializer reads this path. Members are destroyed in reverse
    // order, so tmpdir_ also goes first, while the folder still exists.
    TempDir temporary_;
    ScopedEnv tmpdir_{"TMPDIR", temporary_.path().string()};
};

} // namespace tovi::test
