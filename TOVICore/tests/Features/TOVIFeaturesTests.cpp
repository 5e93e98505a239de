/*
 * Checks how TOVIFeatures is read from and written to features.json, with a new temporary folder
 * for each test. A test puts text or a record on disk, then compares what load returns, or the
 * bytes and permissions that save leaves, with what it expects. Loading is all or nothing: text
 * that can't be decoded gives the default record, and the next save keeps that text in a file
 * beside the new one. Errors met while saving reach the caller.
 */
#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

class TOVIFeaturesTest : public ::testing::Test {
protected:
    test::TempDir temp;
    TOVIPaths paths{temp / "Rime"};

    fs::path file() const { return paths.toviDir() / "features.json"; }
};

TOVIFeatures withUsageStats() { return TOVIFeatures(true); }

TOVIFeatures withModelM() {
    TOVIFeatures features;
    features.aiModel = "m";
    return features;
}

} // namespace

TEST_F(TOVIFeaturesTest, TheDefaultRecord) {
    // No file exists yet, so load has to answer with the defaults instead of failing. The literal
    // checks after the first comparison pin the values themselves, which comparing two records
    // would not.
    const TOVIFeatures features = TOVIFeatures::load(paths);
    EXPECT_EQ(features, TOVIFeatures());
    EXPECT_FALSE(features.usageStats);
    EXPECT_EQ(features.aiProvider, "");
    EXPECT_EQ(features.aiBaseURL, "https://api.openai.com/v1");
    EXPECT_EQ(features.aiModel, "gpt-5-mini");
    EXPECT_TRUE(features.panelMenuButton);
    EXPECT_EQ(features.menuHoldKey, ModifierHold::Key::option);
    EXPECT_TRUE(features.aiActions.empty());
    EXPECT_EQ(features.draftAutoCommit, 0);
    EXPECT_TRUE(TOVIFeatures(true).usageStats);
}

TEST_F(TOVIFeaturesTest, LoadingFileTexts) {
    // A null or unknown key is passed over and leaves the other keys in force. A value of the
    // wrong kind costs the whole record: with "menuHoldKey": "shift" the valid usageStats is lost
    // too, so the result equals the plain defaults. The same goes for one bad action in the list,
    // be it null, without a prompt or with an id that is no UUID.
    const std::vector<std::pair<std::string, TOVIFeatures>> cases = {
        {R"({"usageStats": true})", withUsageStats()},
        {R"({"usageStats": true, "traditional": null, "unknown": [1]})", withUsageStats()},
        {R"({"aiModel": "m", "aiActions": null})", withModelM()},
        {R"({"usageStats": true, "menuHoldKey": "shift"})", TOVIFeatures()},
        {R"({"usageStats": true, "menuHoldKey": "optionleft"})", TOVIFeatures()},
        {R"({"usageStats": true, "draftLayer": "true"})", TOVIFeatures()},
        {R"({"usageStats": true, "draftAutoCommit": 2.5})", TOVIFeatures()},
        {R"({"usageStats": true, "aiActions": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "n"}]})",
         TOVIFeatures()},
        {R"({"usageStats": true, "aiActions": [{"id": "not-a-uuid", "name": "n", "prompt": "p"}]})", TOVIFeatures()},
        {R"({"usageStats": true, "aiActions": [null]})", TOVIFeatures()},
        {R"([true])", TOVIFeatures()},
        {"not json", TOVIFeatures()},
    };
    for (const auto& [text, expected] : cases) {
        test::writeFile(file(), text);
        EXPECT_EQ(TOVIFeatures::load(paths), expected) << text;
    }
}

// Every key but the provider, which only a choice writes.
TEST_F(TOVIFeaturesTest, SavingWritesEveryKeySortedAndCreatesTheFolder) {
    TOVIFeatures().save(paths);
    const std::string text = test::readFile(file());
    // The ordered type keeps the keys as they stand in the file. The plain json type sorts them
    // itself, so the check of the order below would pass for any file.
    const auto json = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"aiActions", "aiBaseURL", "aiExtraJSON", "aiModel", "aiPolish",
                                              "aiRemoteAllowed", "asciiPunct", "draftAutoCommit",
                                              "draftLayer", "menuHoldKey", "panelMenuButton", "traditional",
                                              "usageStats"}));
    EXPECT_EQ(json["aiActions"], nlohmann::ordered_json::array());
    EXPECT_EQ(json["menuHoldKey"], "option");
    // The default provider is empty and its key is missing from the list above; once set, it has
    // to appear.
    TOVIFeatures chosen;
    chosen.aiProvider = "apple";
    chosen.save(paths);
    EXPECT_EQ(nlohmann::json::parse(test::readFile(file()))["aiProvider"], "apple");
    // This looks at the raw text of the first save, since parsing would hide the space before the
    // colon and the escaped slashes.
    EXPECT_NE(text.find(R"("aiBaseURL" : "https:\/\/api.openai.com\/v1")"), std::string::npos) << text;
}

TEST_F(TOVIFeaturesTest, ARecordWithEveryFieldChangedSurvivesARoundTrip) {
    // The values differ from the defaults pinned above, so a field that save or load leaves out
    // comes back as its default and breaks the comparison. A new field needs a line here as well.
    TOVIFeatures features(true);
    features.aiPolish = true;
    features.aiProvider = "openai";
    features.aiBaseURL = "https://llm.example/v1";
    features.aiModel = "local";
    features.aiExtraJSON = R"({"temperature":0})";
    features.aiRemoteAllowed = true;
    features.panelMenuButton = false;
    features.menuHoldKey = ModifierHold::Key::commandRight;
    features.aiActions = {{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "翻译", "Translate."},
                          {"0B5D6C1A-2F3E-4A5B-8C9D-0E1F2A3B4C5D", "润色", "Polish."}};
    features.draftLayer = true;
    features.draftAutoCommit = 5;
    features.traditional = true;
    features.asciiPunct = true;
    features.save(paths);
    EXPECT_EQ(TOVIFeatures::load(paths), features);

    auto json = nlohmann::json::parse(test::readFile(file()));
    json["aiActions"][0]["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    test::writeFile(file(), json.dump());
    EXPECT_EQ(TOVIFeatures::load(paths), features);  // read back upper case
}

TEST_F(TOVIFeaturesTest, AnUndecodableFileIsKeptAsideByTheNextSave) {
    // The key name "fn" is not one that load accepts, so the valid action beside it can't be
    // loaded either. Without the copy, saving the defaults would destroy that action.
    const std::string newer = R"({"menuHoldKey": "fn", "aiActions": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "n", "prompt": "p"}]})";
    test::writeFile(file(), newer);
    TOVIFeatures().save(paths);
    EXPECT_EQ(test::readFile(paths.toviDir() / "features.json.unreadable"), newer);
    EXPECT_EQ(TOVIFeatures::load(paths), TOVIFeatures());

    TOVIFeatures(true).save(paths);  // a readable file is simply replaced
    EXPECT_EQ(test::readFile(paths.toviDir() / "features.json.unreadable"), newer);
}

TEST_F(TOVIFeaturesTest, TheFileIsPrivateFromTheStartAndAWiderOneNarrowsOnTheNextSave) {
    // The mask leaves the nine read, write and execute bits, so a set-id or sticky bit doesn't
    // disturb the comparison.
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    TOVIFeatures features;
    features.aiExtraJSON = R"({"token": "secret"})";
    features.save(paths);
    EXPECT_EQ(mode(file()), fs::perms::owner_read | fs::perms::owner_write);

    // Widened to 0644, the file must come back as 0600, so save can't simply take over the mode it
    // finds.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    features.save(paths);
    EXPECT_EQ(mode(file()), fs::perms::owner_read | fs::perms::owner_write);

    // The copy kept aside holds the same secret text as the file did, so it has to be just as
    // narrow.
    test::writeFile(file(), "{\"aiExtraJSON\": \"secret\", \"menuHoldKey\": \"fn\"}");
    features.save(paths);
    EXPECT_EQ(mode(paths.toviDir() / "features.json.unreadable"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TOVIFeaturesTest, SaveErrorsArePassedOn) {
    // With a plain file in its place the folder can't be created.
    test::writeFile(paths.userDataDir / "tovi", "a file where the folder should be");
    EXPECT_THROW(TOVIFeatures().save(paths), fs::filesystem_error);
}
