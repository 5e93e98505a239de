/*
 * Checks how snippet categories are stored in snippets.json and handed to the menu. Saving drops
 * blank items, writes the file for its owner alone and sets aside an existing file that does not
 * decode. Loading gives an empty Snippets when the file is absent or does not decode, so a caller
 * cannot tell the two apart from the result. Trimming and the substitute for an empty name belong
 * to menuCategories and do not alter the stored text.
 */
#include "TOVICore/Features/Snippets.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tovi;

namespace {

const char* const kID = "6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C";

// Keeps the permission bits and drops the file type. The struct starts zeroed, so a failed stat
// reads as 0 and fails a comparison with 0600.
mode_t permissions(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(Snippets, SaveAndLoadAgain) {
    test::TempDir dir;
    // The workspace folder is not created here, so save has to cope with its absence.
    const TOVIPaths paths(dir / "workspace");
    EXPECT_EQ(Snippets::load(paths), Snippets{});

    // Blank items are left out; the rest is kept exactly as typed.
    const Snippets snippets{{{kID, "手机号", {"", "138 0000 0000", " \t", " 甲 "}},
                             {"0A1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "", {""}}}};
    // With the mask cleared, 0600 can only come from save itself and not from the environment of
    // the test run.
    const mode_t oldMask = ::umask(0);
    snippets.save(paths);
    ::umask(oldMask);
    const auto file = paths.toviDir() / "snippets.json";
    EXPECT_EQ(permissions(file), 0600u);
    // The second category loses its only item but stays, as blank entries are removed from items
    // and not from categories.
    EXPECT_EQ(Snippets::load(paths), (Snippets{{{kID, "手机号", {"138 0000 0000", " 甲 "}},
                                                {"0A1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "", {}}}}));
    // Compared as exact text, so key order, the spaces around colons and the blank line inside an
    // empty array are all part of the format.
    EXPECT_EQ(test::readFile(file), R"({
  "categories" : [
    {
      "id" : "6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C",
      "items" : [
        "138 0000 0000",
        " 甲 "
      ],
      "name" : "手机号"
    },
    {
      "id" : "0A1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C",
      "items" : [

      ],
      "name" : ""
    }
  ]
})");

    ::chmod(file.c_str(), 0644);
    // Replacing a file that has been opened up to 0644 must bring it back to 0600, not inherit the
    // old mode.
    Snippets{}.save(paths);
    EXPECT_EQ(permissions(file), 0600u);
    // The replaced file decoded, so no copy of it is set aside.
    EXPECT_FALSE(std::filesystem::exists(paths.toviDir() / "snippets.json.unreadable"));
}

TEST(Snippets, Decoding) {
    struct Case {
        const char* name;
        std::string text;
        Snippets expected;
    };
    const std::string lower = R"({"categories": [{"id": "6f1b7a3c-0d2e-4f5a-8b9c-1d2e3f4a5b6c", "name": "a", "items": ["x"]}]})";
    // Ids are brought to upper case on reading. A missing name, missing items or an id that is no
    // UUID gives an empty result instead of an error.
    const Case cases[] = {
        {"a lower-case id reads upper case", lower, Snippets{{{kID, "a", {"x"}}}}},
        {"no categories", R"({"categories": []})", {}},
        {"empty object", "{}", {}},
        {"a category without items", R"({"categories": [{"id": "6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "name": "a"}]})", {}},
        {"a category without name", R"({"categories": [{"id": "6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "items": []}]})", {}},
        {"an id that is no UUID", R"({"categories": [{"id": "6F1B7A3C", "name": "a", "items": []}]})", {}},
        {"not JSON", "{", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const TOVIPaths paths(dir.path());
        test::writeFile(paths.toviDir() / "snippets.json", c.text);
        EXPECT_EQ(Snippets::load(paths), c.expected);
    }
}

TEST(Snippets, UndecodableFileIsKeptBesideTheNextSave) {
    test::TempDir dir;
    const TOVIPaths paths(dir.path());
    const auto file = paths.toviDir() / "snippets.json";
    // An earlier damaged copy stays: the new one is kept beside it.
    test::writeFile(paths.toviDir() / "snippets.json.unreadable", "an earlier one");
    // The usual name is taken by the earlier copy, so a number goes into the new one.
    const auto kept = paths.toviDir() / "snippets.json 2.unreadable";
    // The id "x" is no UUID, which makes the file undecodable even though it is valid JSON with
    // user text in it.
    test::writeFile(file, R"({"categories": [{"id": "x", "name": "证件", "items": ["110101"]}]})");
    EXPECT_EQ(Snippets::load(paths), Snippets{});

    const Snippets snippets{{{kID, "地址", {"北京"}}}};
    snippets.save(paths);
    // The old bytes survive unchanged although load reported nothing, so a save after a failed
    // load does not lose them.
    EXPECT_EQ(test::readFile(kept), R"({"categories": [{"id": "x", "name": "证件", "items": ["110101"]}]})");
    EXPECT_EQ(permissions(kept), 0600u);
    EXPECT_EQ(Snippets::load(paths), snippets);

    // Neither kept copy may change now, since the file being replaced is the one saved just
    // before.
    snippets.save(paths);  // a readable file is simply replaced
    EXPECT_EQ(test::readFile(kept), R"({"categories": [{"id": "x", "name": "证件", "items": ["110101"]}]})");
    EXPECT_EQ(test::readFile(paths.toviDir() / "snippets.json.unreadable"), "an earlier one");
}

TEST(Snippets, SaveReportsWriteErrors) {
    test::TempDir dir;
    // A plain file in place of the folder makes creating it impossible, and save lets the
    // exception reach the caller.
    test::writeFile(dir / "tovi", "a file where the folder belongs");
    EXPECT_THROW(Snippets{}.save(TOVIPaths(dir.path())), std::filesystem::filesystem_error);
}

TEST(Snippets, MenuCategories) {
    struct Case {
        const char* name;
        Snippets::Category category;
        QuickMenu::Symbols::Category expected;
    };
    // Trimming covers tabs, line breaks and the ideographic space U+3000, and leaves inner spaces
    // alone. Only an empty name gets the substitute; one made of spaces is kept. A category left
    // without items is still returned here, and the phrases page is what drops it.
    const Case cases[] = {
        {"trimmed, blanks left out", {kID, "手机号", {"  13800000000 \n", "   ", "\t", "a b"}},
         {kID, "手机号", std::nullopt, {"13800000000", "a b"}}},
        {"empty name", {kID, "", {"x"}}, {kID, "未命名", std::nullopt, {"x"}}},
        {"a name of spaces stays", {kID, "  ", {}}, {kID, "  ", std::nullopt, {}}},
        {"only blank items", {kID, "a", {" ", "\u3000", ""}}, {kID, "a", std::nullopt, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Snippets{{c.category}}.menuCategories(), std::vector{c.expected});
    }
    EXPECT_EQ(Snippets::presetNames, (std::vector<std::string>{"证件", "手机号", "地址", "邮箱", "银行卡", "公司信息", "常用回复"}));
}
