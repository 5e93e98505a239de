/*
 * Writes JSON texts into a temporary shared folder and checks which of them
 * DictionaryMetadata::load accepts. The fixture keeps a single metadata file and overwrites it on
 * each load, so a result depends on the text written last. The tests start from a record that
 * passes and change one thing in it, so a refusal can be traced to that change. A refused text
 * gives an empty optional, not a partly filled record.
 */
#include "TOVICore/Packages/DictionaryMetadata.h"

#include "TOVICore/tests/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
using nlohmann::json;

namespace {

const std::string hashA(64, 'a');
// 63 zeros and an f make 64 digits, the same length as hashA but a different value.
const std::string hashB = std::string(63, '0') + "f";

json sourceFile(const std::string& path, int rows) {
    return {{"path", path}, {"dictionary", "base"}, {"version", "1"}, {"sha256", hashB},
            {"rawRows", rows}, {"importTables", json::array()}};
}

// The values depend on each other: rawRows 30 is the sum of 10 and 20, the two paths differ, and
// the first path is base.dict.yaml for the dictionary "base". Changing one value alone can
// therefore break a rule about another.
json validRecord() {
    return {{"version", 1},
            {"schema", "tovi_pinyin"},
            {"dictionary", "base"},
            {"packageID", "rime-base"},
            {"sourceVersion", "2024.06"},
            {"sourceURL", "https://example.org/base.zip"},
            {"sourceSHA256", hashA},
            {"license", "CC-BY-4.0"},
            {"rawRows", 30},
            {"rawRowsDescription", "30"},
            {"sourceFiles", json::array({sourceFile("base.dict.yaml", 10), sourceFile("more/extra.dict.yaml", 20)})}};
}

class DictionaryMetadataTest : public ::testing::Test {
protected:
    std::optional<DictionaryMetadata> loadText(const std::string& text) {
        test::writeFile(dir / "shared/tovi/dictionary-metadata.json", text);
        return DictionaryMetadata::load(paths);
    }
    std::optional<DictionaryMetadata> loadRecord(const json& record) { return loadText(record.dump()); }

    // Declared before paths, because members are initialised in the order of their declaration and
    // paths is built from it.
    test::TempDir dir;
    TOVIPaths paths{dir / "user", std::nullopt, dir / "shared"};
};

} // namespace

TEST_F(DictionaryMetadataTest, LoadsACompleteConsistentRecord) {
    const auto metadata = loadRecord(validRecord());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->packageID, "rime-base");
    EXPECT_EQ(metadata->rawRows, 30);
    ASSERT_EQ(metadata->sourceFiles.size(), 2u);
    EXPECT_EQ(metadata->sourceFiles[1].path, "more/extra.dict.yaml");

    // Unknown keys are accepted both at the top level and inside a source file.
    json extra = validRecord();
    extra["unknown"] = true;
    extra["sourceFiles"][0]["note"] = "ignored";
    EXPECT_TRUE(loadRecord(extra));
}

TEST_F(DictionaryMetadataTest, RefusesEveryBrokenRule) {
    using Change = std::function<void(json&)>;
    // Changes the second file, because the first one's path is also bound to the dictionary's name
    // and would break two rules at once.
    const auto setPath = [](const char* path) { return [path](json& r) { r["sourceFiles"][1]["path"] = path; }; };
    const std::vector<std::pair<std::string, Change>> cases{
        {"version 2", [](json& r) { r["version"] = 2; }},
        {"version as text", [](json& r) { r["version"] = "1"; }},
        {"empty schema", [](json& r) { r["schema"] = ""; }},
        {"empty package id", [](json& r) { r["packageID"] = ""; }},
        {"http source", [](json& r) { r["sourceURL"] = "http://example.org/base.zip"; }},
        {"capital scheme", [](json& r) { r["sourceURL"] = "HTTPS://example.org/base.zip"; }},
        {"no host", [](json& r) { r["sourceURL"] = "https:///base.zip"; }},
        {"not an address", [](json& r) { r["sourceURL"] = "base.zip"; }},
        {"upper-case digest", [](json& r) { r["sourceSHA256"] = std::string(64, 'A'); }},
        {"63-digit digest", [](json& r) { r["sourceSHA256"] = std::string(63, 'a'); }},
        {"empty licence", [](json& r) { r["license"] = ""; }},
        {"empty row text", [](json& r) { r["rawRowsDescription"] = ""; }},
        {"negative rows", [](json& r) { r["rawRows"] = -1; }},
        {"no source files", [](json& r) { r["sourceFiles"] = json::array(); }},
        {"65 source files",
         [](json& r) {
             // One file here and 64 from the loop make 65. With no rows in any of them and a total
             // of 0 the sum still agrees, so the count is what gets refused.
             r["sourceFiles"] = json::array({sourceFile("base.dict.yaml", 0)});
             for (int i = 0; i < 64; ++i) r["sourceFiles"].push_back(sourceFile("f" + std::to_string(i) + ".dict.yaml", 0));
             r["rawRows"] = 0;
         }},
        {"repeated path", setPath("base.dict.yaml")},
        {"dot-dot segment", setPath("a/../b.dict.yaml")},
        {"dot segment", setPath("./b.dict.yaml")},
        {"empty segment", setPath("a//b.dict.yaml")},
        {"absolute", setPath("/b.dict.yaml")},
        {"backslash", setPath("a\\b.dict.yaml")},
        {"wrong extension", setPath("b.dict.yml")},
        {"empty file dictionary", [](json& r) { r["sourceFiles"][1]["dictionary"] = ""; }},
        {"bad file digest", [](json& r) { r["sourceFiles"][1]["sha256"] = "abc"; }},
        {"negative file rows", [](json& r) { r["sourceFiles"][1]["rawRows"] = -1; }},
        {"sum one short", [](json& r) { r["rawRows"] = 31; }},
        {"overflowing sum",
         [](json& r) {
             // INT64_MAX plus 1 does not fit in a signed 64-bit integer, so the adding itself has
             // to notice the overflow.
             r["sourceFiles"][0]["rawRows"] = INT64_MAX;
             r["sourceFiles"][1]["rawRows"] = 1;
         }},
        {"first file of another dictionary",
         [](json& r) {
             // The paths stay distinct and base.dict.yaml is still listed, but second; its place
             // in the list is what counts.
             r["sourceFiles"][0]["path"] = "other.dict.yaml";
             r["sourceFiles"][1]["path"] = "base.dict.yaml";
         }},
        {"missing importTables", [](json& r) { r["sourceFiles"][1].erase("importTables"); }},
        {"missing license", [](json& r) { r.erase("license"); }},
    };
    for (const auto& [name, change] : cases) {
        // Built anew for each case, so one change can't hide behind an earlier one.
        json record = validRecord();
        change(record);
        EXPECT_FALSE(loadRecord(record)) << name;
    }
}

TEST_F(DictionaryMetadataTest, BoundsTheFileSizeAndNeedsASharedFolder) {
    EXPECT_FALSE(loadText(""));
    const std::string text = validRecord().dump();
    // Trailing spaces are valid JSON whitespace: they bring the file to exactly maxFileSize bytes
    // without changing the record. One more space then crosses the limit.
    const std::string largest = text + std::string(DictionaryMetadata::maxFileSize - text.size(), ' ');
    EXPECT_TRUE(loadText(largest));
    EXPECT_FALSE(loadText(largest + " "));
    EXPECT_FALSE(loadText("{ not json"));

    // Puts a good file back, so the refusal below comes from the unset shared folder and not from
    // the broken text before it.
    loadText(text);
    paths.sharedDataDir.reset();
    EXPECT_FALSE(DictionaryMetadata::load(paths));
}
