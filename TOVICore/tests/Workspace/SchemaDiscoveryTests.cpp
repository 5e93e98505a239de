/*
 * Checks how schema files are read and listed, using small YAML files written to temporary
 * folders. The first tests give single files to read(), which answers with the schema's details or
 * nothing; the later ones give whole folders to available(), which merges shared and user schemas
 * into one sorted list. Only the last test depends on the RIME data installed on the machine.
 */
#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(SchemaDiscovery, ReadsOnlyTheSchemaBlock) {
    test::TempDir dir;
    struct Case {
        const char* text;
        std::optional<SchemaInfo> expected;
    };
    // A schema without a name takes its ID as the name, and the number 12 becomes the text "12".
    // Plain authors are joined with ", " while a nested list among them is dropped. Broken YAML
    // after the schema block does no harm, but inside the block it makes the whole read fail.
    const std::vector<Case> cases = {
        {"# comment\nswitches: []\nschema:\n  schema_id: a\n\n  # inner\n  name: 甲\n  author:\n    - X\n    - [nested]\n    - Y\n"
         "  description: |\n    第一行\n\n    第二行\n\nengine: {broken: [\n",
         SchemaInfo{"a", "甲", "X, Y", "第一行\n\n第二行", false}},
        {"schema:\n  schema_id: 12\n  author: 某人\n", SchemaInfo{"12", "12", "某人", "", false}},
        {"schema:\n  name: no id\n", std::nullopt},
        {"schema_list: []\n", std::nullopt},
        {"schema:\n  schema_id: [a]\n", std::nullopt},
        {"schema:\n  schema_id: a\n  bad: [\n", std::nullopt},
        {"schema:\r\n  schema_id: crlf\r\n", SchemaInfo{"crlf", "crlf", "", "", false}},
    };
    for (const auto& [text, expected] : cases) {
        test::writeFile(dir / "x.schema.yaml", text);
        EXPECT_EQ(SchemaDiscovery::read(dir / "x.schema.yaml", false), expected) << text;
    }
    EXPECT_EQ(SchemaDiscovery::read(dir / "missing.schema.yaml", true), std::nullopt);
}

TEST(SchemaDiscovery, ReadsNoFurtherThanTheFirst16384Bytes) {
    test::TempDir dir;
    // The padding is 2 + 16384 + 1 = 16387 bytes long, so the schema block starts past the limit.
    const std::string padding = "# " + std::string(16384, 'x') + "\n";
    test::writeFile(dir / "late.schema.yaml", padding + "schema:\n  schema_id: late\n");
    EXPECT_EQ(SchemaDiscovery::read(dir / "late.schema.yaml", false), std::nullopt);

    // A character cut at the limit is replaced, not a reason to fail.
    std::string text = "schema:\n  schema_id: cut\n  name: ";
    // The heading is 33 bytes, so 16350 letters fill the text up to byte 16383. Only the first of
    // the last character's three bytes then falls within the limit.
    text += std::string(16384 - text.size() - 1, 'n') + "名";
    test::writeFile(dir / "cut.schema.yaml", text);
    const auto info = SchemaDiscovery::read(dir / "cut.schema.yaml", false);
    ASSERT_TRUE(info);
    // These three bytes are U+FFFD, the replacement character.
    EXPECT_TRUE(info->name.ends_with("n\xEF\xBF\xBD"));
}

TEST(SchemaDiscovery, UserCopyWinsAndIDsAreSorted) {
    test::TempDir shared, user;
    test::writeFile(shared / "b.schema.yaml", "schema:\n  schema_id: b\n  name: shared\n");
    test::writeFile(shared / "Z.schema.yaml", "schema:\n  schema_id: Z\n");
    test::writeFile(shared / "other.yaml", "schema:\n  schema_id: other\n");
    test::writeFile(user / "b.schema.yaml", "schema:\n  schema_id: b\n  name: mine\n");
    test::writeFile(user / "a.schema.yaml", "schema:\n  schema_id: a\n");
    const auto schemas = SchemaDiscovery::available(TOVIPaths(user.path(), std::nullopt, shared.path()));
    ASSERT_EQ(schemas.size(), 3u);
    // The order is by bytes, so the capital "Z" comes before "a". The file other.yaml is left out
    // because its name doesn't end in .schema.yaml.
    EXPECT_EQ(schemas[0].id, "Z");
    EXPECT_EQ(schemas[1].id, "a");
    EXPECT_EQ(schemas[2], (SchemaInfo{"b", "mine", "", "", true}));
    // A user folder that doesn't exist gives an empty list, not an exception.
    EXPECT_TRUE(SchemaDiscovery::available(TOVIPaths(user / "missing")).empty());
}

TEST(SchemaDiscovery, ListsTheInstalledRimeSchemas) {
    test::TempDir user;
    const auto schemas = SchemaDiscovery::available(TOVIPaths(user.path(), std::nullopt, test::sharedSupport()));
    // The schema is looked up by ID because its place depends on what else is installed.
    const auto luna = std::find_if(schemas.begin(), schemas.end(), [](const SchemaInfo& s) { return s.id == "luna_pinyin"; });
    ASSERT_NE(luna, schemas.end());
    EXPECT_EQ(luna->name, "朙月拼音");
    EXPECT_NE(luna->author.find("佛振"), std::string::npos);
    EXPECT_FALSE(luna->summary.empty());
    EXPECT_FALSE(luna->fromUserDir);
    EXPECT_TRUE(std::any_of(schemas.begin(), schemas.end(), [](const SchemaInfo& s) { return s.id == "double_pinyin_flypy"; }));
}
