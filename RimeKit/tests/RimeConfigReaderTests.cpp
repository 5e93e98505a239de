/*
 * Deploys a throwaway workspace and reads its configurations back through typed getters, then
 * checks the helpers that turn librime's raw char buffers into UTF-8 text. A reader must be opened
 * after the deployment, since it reads built files. Absent or mistyped values come back as
 * nullopt, zero or an empty collection, not as exceptions.
 */
#include "RimeKit/RimeConfigReader.h"
#include "RimeKit/RimeError.h"
#include "RimeKit/RimeText.h"
#include "RimeTestWorkspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

using namespace tovi;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

TEST(RimeConfigReader, ReadsTypedValuesFromTheBuiltDefaultConfiguration) {
    test::RimeWorkspace workspace("  tovi_test:\n"
                                  "    flag: true\n"
                                  "    count: -1\n"
                                  "    ratio: 0.75\n"
                                  "    name: 你好\n"
                                  "    items: [a, {b: 1}, c]\n");
    auto& engine = workspace.initializeAndDeploy();
    const auto config = engine.openConfig("default");

    EXPECT_EQ(config->boolValue("tovi_test/flag"), true);
    EXPECT_EQ(config->intValue("tovi_test/count"), -1);
    EXPECT_EQ(config->doubleValue("tovi_test/ratio"), 0.75);
    EXPECT_EQ(config->stringValue("tovi_test/name"), "你好");
    EXPECT_EQ(config->intValue("menu/page_size"), 5);
    EXPECT_EQ(config->listSize("schema_list"), 2u);
    // List positions in a path count from zero, so @1 is the second of the two schemas.
    EXPECT_EQ(config->stringValue("schema_list/@1/schema"), "double_pinyin_flypy");
    // Items that are not scalars are skipped: the map {b: 1} between a and c leaves no gap or
    // empty string.
    EXPECT_THAT(config->stringList("tovi_test/items"), ElementsAre("a", "c"));
    EXPECT_THAT(config->mapKeys("tovi_test"), UnorderedElementsAre("flag", "count", "ratio", "name", "items"));

    EXPECT_EQ(config->boolValue("tovi_test/missing"), std::nullopt);
    // A value that exists but does not parse as the requested type looks the same to the caller as
    // a missing one.
    EXPECT_EQ(config->intValue("tovi_test/name"), std::nullopt);
    EXPECT_EQ(config->stringValue("tovi_test/missing"), std::nullopt);
    EXPECT_EQ(config->listSize("tovi_test/missing"), 0u);
    EXPECT_TRUE(config->stringList("tovi_test/missing").empty());
    EXPECT_TRUE(config->mapKeys("tovi_test/missing").empty());

    EXPECT_EQ(engine.openSchema("luna_pinyin")->stringValue("schema/name"), "朙月拼音");
}

TEST(RimeConfigReader, RememberedSchemaLandsInTheUserConfiguration) {
    test::RimeWorkspace workspace;
    auto& engine = workspace.initializeAndDeploy();
    ASSERT_TRUE(engine.rememberSelectedSchema("double_pinyin_flypy"));
    EXPECT_EQ(engine.openUserConfig("user")->stringValue("var/previously_selected_schema"), "double_pinyin_flypy");
    // Reading the file itself shows that the choice reached the disk and not just librime's
    // memory.
    EXPECT_NE(test::readFile(workspace.userDir() / "user.yaml").find("previously_selected_schema: double_pinyin_flypy"),
              std::string::npos);
}

TEST(RimeText, NullTerminatedBuffers) {
    const std::array<char, 4096> zeros{};
    EXPECT_EQ(textFromNullTerminated(zeros), "");
    // With no terminator the array's size bounds the read, so all three characters are kept.
    const std::array<char, 3> unterminated{'a', 'b', 'c'};
    EXPECT_EQ(textFromNullTerminated(unterminated), "abc");
    // Decoding stops at the zero byte, dropping z, and the invalid byte before it becomes U+FFFD.
    const std::array<char, 4> invalid{'a', '\xFF', '\0', 'z'};
    EXPECT_EQ(textFromNullTerminated(invalid), "a\uFFFD");
    // The last two bytes begin a three-byte character that is cut off; together they give one
    // U+FFFD, not two.
    EXPECT_EQ(decodedUTF8("\xE4\xBD\xA0\xE5\xA5"), "你\uFFFD");
    EXPECT_EQ(textFromCString(nullptr), "");
}
