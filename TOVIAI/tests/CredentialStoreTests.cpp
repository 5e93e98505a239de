/*
 * Checks the store of keys by what it returns and by the file it leaves behind, a JSON object with
 * one key per account. Each test has its own temporary folder, in which the file does not exist at
 * first. Besides reading and writing, the tests watch permissions, leftovers after failed writes,
 * the choice of the default path and the migration from a system keychain.
 */
#include "TOVIAI/CredentialStore.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace tovi;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// lstat looks at an entry itself and not at a link's target. A path that has vanished gives 0,
// which the watcher thread below counts as not exposed. The mask drops the file type and keeps the
// permission bits.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Runs the test body under umask 0, so permissions come from the store alone.
class CredentialStoreTest : public ::testing::Test {
protected:
    // The mask belongs to the whole process, so TearDown has to put it back for the tests that
    // follow.
    void SetUp() override { previousMask_ = ::umask(0); }
    void TearDown() override { ::umask(previousMask_); }

    json fileContent() const { return json::parse(test::readFile(file)); }

    test::TempDir dir;
    // Initialised from `dir`, which must therefore be declared first.
    fs::path file = dir / "credentials.json";

private:
    mode_t previousMask_ = 0;
};

} // namespace

// Both stores write to one file, so each write has to carry over the other account's entry. Spaces
// in a key are kept. An empty string and nullopt both remove the key, and removing the last one
// leaves an empty object, not a missing file.
TEST_F(CredentialStoreTest, KeepsOneKeyPerAccount) {
    const CredentialStore first("openai-compatible", file), second("other", file);
    EXPECT_EQ(first.read(), std::nullopt);
    ASSERT_TRUE(first.write("sk-one"));
    ASSERT_TRUE(second.write(" sk two "));
    EXPECT_EQ(first.read(), "sk-one");
    EXPECT_EQ(second.read(), " sk two ");
    EXPECT_EQ(fileContent(), json({{"openai-compatible", "sk-one"}, {"other", " sk two "}}));

    ASSERT_TRUE(first.write(""));
    EXPECT_EQ(first.read(), std::nullopt);
    EXPECT_EQ(second.read(), " sk two ");
    ASSERT_TRUE(second.write(std::nullopt));
    EXPECT_EQ(test::readFile(file), "{}");
}

TEST_F(CredentialStoreTest, AKeyWithControlCharactersIsRefusedAndTheStoredOneStays) {
    const CredentialStore store("openai-compatible", file);
    ASSERT_TRUE(store.write("sk-good"));
    struct Case { std::string key; bool usable; };
    // The key with a NUL is built with an explicit length, because a plain literal would end at
    // that character and test only "sk".
    const Case cases[] = {
        {"sk-a\r\nX-Injected: 1", false}, {"sk-a\n", false}, {"\rsk", false}, {std::string("sk\0a", 4), false},
        {"sk\ta", false}, {"sk\x1f", false}, {"sk\x7f", false},
        {"sk-a b", true}, {"sk-密钥", true}, {"sk-\u0085", true},  // not C0: a header carries it as bytes
    };
    for (const auto& [key, usable] : cases) {
        EXPECT_EQ(CredentialStore::isUsableKey(key), usable) << key;
        EXPECT_EQ(store.write(key), usable) << key;
        EXPECT_EQ(store.read(), usable ? key : "sk-good") << key;
        // Puts the known key back, so that each case starts from the same state.
        ASSERT_TRUE(store.write("sk-good"));
    }
}

// One entry of the wrong type spoils the whole file: even the valid "sk" beside the number is not
// returned. The next write starts from an empty object, so nothing of the old content survives.
TEST_F(CredentialStoreTest, AFileOfAnotherShapeReadsAsEmptyAndIsReplaced) {
    const CredentialStore store("openai-compatible", file);
    for (const char* content : {"not json", "[\"sk\"]", R"({"openai-compatible":"sk","other":1})",
                                R"({"openai-compatible":""})", ""}) {
        test::writeFile(file, content);
        EXPECT_EQ(store.read(), std::nullopt) << content;
        ASSERT_TRUE(store.write("sk-new"));
        EXPECT_EQ(fileContent(), json({{"openai-compatible", "sk-new"}})) << content;
    }
}

// A write tightens an existing file from 0644 to 0600. Folders the store creates get 0700, but one
// that was there before keeps its 0755.
TEST_F(CredentialStoreTest, TheFileIsPrivateAndNewFoldersToo) {
    test::writeFile(file, "{}");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(CredentialStore("a", file).write("sk"));
    EXPECT_EQ(modeOf(file), 0600u);

    fs::create_directory(dir / "existing");
    ::chmod((dir / "existing").c_str(), 0755);
    const fs::path nested = dir / "existing/new/deeper/credentials.json";
    ASSERT_TRUE(CredentialStore("a", nested).write("sk"));
    EXPECT_EQ(modeOf(dir / "existing"), 0755u);
    EXPECT_EQ(modeOf(dir / "existing/new"), 0700u);
    EXPECT_EQ(modeOf(dir / "existing/new/deeper"), 0700u);
    EXPECT_EQ(modeOf(nested), 0600u);
}

// A second thread lists the folder while the key is rewritten 300 times, so temporary files are
// checked as well as the final one. Any permission bit for group or others counts.
TEST_F(CredentialStoreTest, NoFileInTheFolderIsEverReadableByOthers) {
    const CredentialStore store("openai-compatible", file);
    std::atomic<bool> writing = true;
    std::atomic<int> exposed = 0;
    std::thread watcher([&] {
        while (writing) {
            std::error_code error;
            // Files come and go during the listing. The overloads with an error code end the pass
            // on a failure instead of throwing out of the thread.
            for (fs::directory_iterator it(dir.path(), error), end; !error && it != end; it.increment(error))
                if (modeOf(it->path()) & 077) ++exposed;
        }
    });
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(store.write("sk-" + std::to_string(i)));
    // The watcher loops until this is cleared, so it has to come before the join.
    writing = false;
    watcher.join();
    EXPECT_EQ(exposed, 0);
    EXPECT_EQ(store.read(), "sk-299");
}

TEST_F(CredentialStoreTest, AFailedWriteKeepsTheOldFile) {
    const CredentialStore store("openai-compatible", file);
    ASSERT_TRUE(store.write("sk-old"));
    const std::string before = test::readFile(file);

    // The file system refuses every byte.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the size limit returns an error instead of ending the
    // process.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    // Only the soft limit is lowered, because an ordinary process may raise that again but not the
    // hard one.
    tiny.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // The limit covers the whole process, test output to a file included, so the result is kept
    // and checked after the limit is restored.
    const bool written = store.write("sk-new");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);

    EXPECT_FALSE(store.write(std::string("sk-\xff")));  // no UTF-8, no JSON
    EXPECT_FALSE(CredentialStore("a", file / "child.json").write("sk"));  // the folder is a file
    EXPECT_EQ(test::readFile(file), before);
    // The old file is the only entry, so no failed attempt left a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
}

// The variable is taken as it stands, without expanding "~". With neither variable set, the path
// falls back to the usual data folder under HOME. Asking for the path creates nothing on disk.
TEST_F(CredentialStoreTest, TheDefaultFileFollowsTheEnvironment) {
    const test::ScopedEnv home("HOME", (dir / "home").string());
    {
        const test::ScopedEnv variable("TOVI_CREDENTIALS_FILE", "~/relative/keys.json");
        EXPECT_EQ(CredentialStore::defaultURL(), "~/relative/keys.json");
    }
    const test::ScopedEnv variable("TOVI_CREDENTIALS_FILE", std::nullopt);
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(CredentialStore::defaultURL(), dir / "home/.local/share/tovi/credentials.json");
    EXPECT_FALSE(fs::exists(dir / "home"));
}

// The bus address names a socket that does not exist. The answer is the same with no file, with
// another account's key and with a key of its own, and the file's bytes stay as they were.
TEST_F(CredentialStoreTest, WithoutASecretServiceTheMigrationFindsNothing) {
    const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    const CredentialStore store("openai-compatible", file);
    EXPECT_EQ(store.migrateFromKeychain(), CredentialStore::KeychainMigration::nothingToMove);
    EXPECT_FALSE(fs::exists(file));

    test::writeFile(file, R"({"other":"sk-x"})");
    EXPECT_EQ(store.migrateFromKeychain(), CredentialStore::KeychainMigration::nothingToMove);
    EXPECT_EQ(test::readFile(file), R"({"other":"sk-x"})");

    ASSERT_TRUE(store.write("sk-stored"));
    const std::string stored = test::readFile(file);
    EXPECT_EQ(store.migrateFromKeychain(), CredentialStore::KeychainMigration::nothingToMove);
    EXPECT_EQ(test::readFile(file), stored);
}
