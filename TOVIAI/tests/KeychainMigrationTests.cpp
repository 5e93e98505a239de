// Runs on a private session bus with a fresh GNOME keyring (see with-secret-service).
#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/Keychain.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

using namespace tovi;

namespace {

constexpr const char* primary = "app.brelt.tovi.ai";
constexpr const char* older = "dev.vardin.tovi.ai";
using Migration = CredentialStore::KeychainMigration;

// Stores an item the way another program would: under its own schema name.
void store(const char* service, const std::string& account, const std::string& secret) {
    static const SecretSchema schema = {
        "org.example.OtherClient",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "test item", value,
                                                              nullptr, &error, "service", service, "account",
                                                              account.c_str(), nullptr);
    secret_value_unref(value);
    const std::string message = error ? error->message : "";
    if (error) g_error_free(error);
    ASSERT_TRUE(stored) << message;
}

class KeychainMigrationTest : public ::testing::Test {
protected:
    // An account of its own for each test, so the tests share the keyring safely.
    const std::string account = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test::TempDir dir;
    CredentialStore credentials{account, dir / "TOVI/credentials.json"};
};

} // namespace

TEST_F(KeychainMigrationTest, ThePrimaryKeyMovesAndLeavesTheKeyring) {
    store(primary, account, "sk-primary");
    store(older, account, "sk-older");
    EXPECT_EQ(credentials.migrateFromKeychain(), Migration::moved);
    EXPECT_EQ(credentials.read(), "sk-primary");
    EXPECT_EQ(Keychain::genericPassword(primary, account), std::nullopt);
    EXPECT_EQ(Keychain::genericPassword(older, account), "sk-older");
    EXPECT_EQ(credentials.migrateFromKeychain(), Migration::nothingToMove);  // once
    EXPECT_EQ(credentials.read(), "sk-primary");
}

TEST_F(KeychainMigrationTest, AnUnusablePrimaryKeyIsSkippedForTheOlderService) {
    for (const std::string& unusable : {std::string(), std::string("sk-\xff\xfe")}) {
        const std::string name = account + std::to_string(unusable.size());
        const CredentialStore target(name, dir / (name + ".json"));
        store(primary, name, unusable);
        store(older, name, "sk-older");
        EXPECT_EQ(target.migrateFromKeychain(), Migration::moved);
        EXPECT_EQ(target.read(), "sk-older");
        EXPECT_EQ(Keychain::genericPassword(older, name), std::nullopt);
        EXPECT_EQ(Keychain::genericPassword(primary, name), unusable);
    }
}

TEST_F(KeychainMigrationTest, AFailedWriteKeepsTheItemForTheNextStart) {
    store(primary, account, "sk-primary");
    test::writeFile(dir / "blocked", "a file where the folder should be");
    const CredentialStore blocked(account, dir / "blocked/credentials.json");
    EXPECT_EQ(blocked.migrateFromKeychain(), Migration::writeFailed);
    EXPECT_EQ(Keychain::genericPassword(primary, account), "sk-primary");
    EXPECT_EQ(credentials.migrateFromKeychain(), Migration::moved);
    EXPECT_EQ(credentials.read(), "sk-primary");
}

TEST_F(KeychainMigrationTest, AStoredKeyLeavesTheKeyringAlone) {
    store(primary, account, "sk-primary");
    store(older, account, "sk-older");
    ASSERT_TRUE(credentials.write("sk-file"));
    EXPECT_EQ(credentials.migrateFromKeychain(), Migration::nothingToMove);
    EXPECT_EQ(credentials.read(), "sk-file");
    EXPECT_EQ(Keychain::genericPassword(primary, account), "sk-primary");
    EXPECT_EQ(Keychain::genericPassword(older, account), "sk-older");
}

TEST_F(KeychainMigrationTest, NoItemMeansNothingToMove) {
    store(primary, "someone else", "sk-other");
    EXPECT_EQ(credentials.migrateFromKeychain(), Migration::nothingToMove);
    EXPECT_FALSE(std::filesystem::exists(credentials.fileURL));
}

// A key pasted with the line feed of its line, or spaces, moves without them; a
// key that stays unusable is refused, and its item stays for the user.
TEST_F(KeychainMigrationTest, SurroundingWhitespaceIsTrimmedAndAnUnusableKeyIsRefused) {
    const struct {
        std::string stored;
        Migration outcome;
        std::optional<std::string> moved;
    } cases[] = {
        {"sk-pasted\n", Migration::moved, "sk-pasted"},
        {"  sk-pasted\r\n", Migration::moved, "sk-pasted"},
        {"\tsk-pasted \u3000", Migration::moved, "sk-pasted"},
        {" \n", Migration::nothingToMove, std::nullopt},
        {"sk-one\nsk-two\n", Migration::refused, std::nullopt},
        {"sk-\x01key", Migration::refused, std::nullopt},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string name = account + std::to_string(++number);
        const CredentialStore target(name, dir / (name + ".json"));
        store(primary, name, c.stored);
        EXPECT_EQ(target.migrateFromKeychain(), c.outcome) << c.stored;
        EXPECT_EQ(target.read(), c.moved) << c.stored;
        EXPECT_EQ(Keychain::genericPassword(primary, name), c.moved ? std::nullopt : std::optional(c.stored))
            << c.stored;
    }
}
