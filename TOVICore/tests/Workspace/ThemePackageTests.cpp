/*
 * Checks how a theme travels between a share link, its JSON and a config scheme. Decoding goes
 * from the link to a base64url payload, then to JSON and finally to a validated package, and a
 * refusal at any of these stages is thrown as a ThemePackage::Failure whose kind and text the
 * tests compare. Most tests start from one valid theme and change a single member, so that the
 * failure can be traced to it. The later tests cover cleaning, rounding, the round trip through a
 * link and the scheme written to the config.
 */
#include "TOVICore/Workspace/ThemePackage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovi;
using json = nlohmann::json;
using Kind = ThemePackage::Failure::Kind;

namespace {

// States version 2 but has no layout, which is accepted. Callers get their own copy and may damage
// it freely.
json validTheme() {
    json colors = json::object();
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "#112233";
    return {{"format", "tovi-theme"}, {"version", 2}, {"id", "ocean"}, {"name", "海洋"}, {"colors", colors}};
}

// Unpadded base64url of any bytes, to build links around hand-made JSON.
std::string base64url(const std::string& bytes) {
    // The last two characters are `-` and `_` in place of `+` and `/`, which would need escaping
    // in a link.
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Comparing i + 2 with the size, rather than subtracting from the size, avoids unsigned
    // wrap-around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter for bytes from 0x80 up, as in Chinese names: where char is
        // signed they would otherwise be sign-extended and spoil the neighbouring bits.
        const unsigned n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
    }
    if (bytes.size() - i == 1) {
        // One leftover byte gives two characters. For `A`, 0x41 shifted left by 16 yields the
        // index 16 twice, hence `QQ`.
        const unsigned n = uint8_t(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        // Two leftover bytes hold 16 bits and need three characters, the last one filled up with
        // zero bits: `AB` becomes `QUI`.
        const unsigned n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        for (int shift : {18, 12, 6}) out += alphabet[(n >> shift) & 63];
    }
    return out;
}

// The link states v=2 whatever version the JSON holds, so a damaged version member is met only
// after the payload has been decoded.
std::string link(const json& theme) {
    return "tovi-ime://theme?v=2&d=" + base64url(theme.dump());
}

// Returns the failure for inspection, or nothing if decoding succeeds. Other exception types are
// not caught and fail the test.
std::optional<ThemePackage::Failure> failureOf(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const ThemePackage::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace

TEST(ThemePackage, EachFailureHasItsText) {
    json missingColors = validTheme();
    missingColors.erase("colors");
    json badLayout = validTheme();
    // Two of the three values are out of range; a spacing of 12 is allowed and must not be named
    // in the message.
    badLayout["layout"] = {{"font_point", 9}, {"spacing", 12}, {"corner_radius", -1}};
    json wrongFormat = validTheme();
    wrongFormat["format"] = "TOVI-THEME";
    json reserved = validTheme();
    reserved["id"] = "tovi_custom";
    json badID = validTheme();
    badID["id"] = "ab-c";
    json noID = validTheme();
    noID.erase("id");
    json blankName = validTheme();
    blankName["name"] = "   ";
    json stringVersion = validTheme();
    stringVersion["version"] = "2";
    json version3 = validTheme();
    version3["version"] = 3;

    struct Case {
        std::string link;
        Kind kind;
        std::string text;
    };
    const std::string allColors =
        "back_color、border_color、preedit_back_color、text_color、hilited_text_color、hilited_back_color、"
        "candidate_text_color、comment_text_color、label_color、hilited_candidate_back_color、"
        "hilited_candidate_text_color、hilited_comment_text_color、hilited_candidate_label_color";
    // A version in the link is judged before the payload, so v=3 is reported even though d is
    // empty, and a v that is no number reads as 0. Without v the version inside the JSON counts. A
    // missing `d=` means no theme link at all, while an empty d or JSON that is no object counts
    // as damaged.
    const Case cases[] = {
        {"tovi-ime://theme?v=3&d=", Kind::version, "不支持的主题版本 3，请更新 TOVI"},
        {"tovi-ime://theme?v=abc&d=x", Kind::version, "不支持的主题版本 0，请更新 TOVI"},
        {"tovi-ime://theme?v=&d=x", Kind::version, "不支持的主题版本 0，请更新 TOVI"},
        {"tovi-ime://theme?v=-7&d=x", Kind::version, "不支持的主题版本 -7，请更新 TOVI"},
        {"tovi-ime://theme?d=" + base64url(version3.dump()), Kind::version, "不支持的主题版本 3，请更新 TOVI"},
        {link(badID), Kind::id, "主题 ID「ab-c」不合规（小写字母开头，2–32 位字母、数字或下划线）"},
        {link(noID), Kind::id, "主题 ID「」不合规（小写字母开头，2–32 位字母、数字或下划线）"},
        {link(missingColors), Kind::colors, "颜色缺失或格式不对：" + allColors},
        {link(badLayout), Kind::layout, "布局数值超出范围：corner_radius、font_point"},
        {"https://theme?v=2&d=x", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"tovi-ime://themes?v=2&d=x", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"tovi-ime://theme?v=2&d", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"tovi-ime://theme", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"tovi-ime://theme?v=2&D=eyJ9", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"not a link", Kind::notATheme, "这不是 TOVI 主题链接"},
        {"tovi-ime://theme?v=2&d=", Kind::encoding, "主题链接已损坏，无法解码"},
        {"tovi-ime://theme?d=" + base64url("[1,2]"), Kind::encoding, "主题链接已损坏，无法解码"},
        {"tovi-ime://theme?d=" + base64url(validTheme().dump()) + "%3D", Kind::encoding, "主题链接已损坏，无法解码"},
        {"tovi-ime://theme?d=" + std::string(5463, 'A'), Kind::size, "主题数据超过 4 KB"},
        {link(wrongFormat), Kind::format, "不是 tovi-theme 格式"},
        {link(stringVersion), Kind::format, "不是 tovi-theme 格式"},
        {link(reserved), Kind::reserved, "不能导入为「我的配色」"},
        {link(blankName), Kind::name, "主题名称需为 1–40 个字符"},
    };
    for (const Case& c : cases) {
        const auto failure = failureOf([&] { ThemePackage::decodeURL(c.link); });
        // Stops here when nothing was thrown, because the next lines dereference the optional.
        ASSERT_TRUE(failure) << c.link;
        EXPECT_EQ(failure->kind(), c.kind) << c.link;
        EXPECT_EQ(failure->description(), c.text) << c.link;
        EXPECT_STREQ(failure->what(), c.text.c_str());
    }
    // Equality covers the listed fields too. They come in alphabetical order, not in the order in
    // which the theme gave them.
    EXPECT_EQ(*failureOf([&] { ThemePackage::decodeURL(link(badLayout)); }),
              ThemePackage::Failure::badLayout({"corner_radius", "font_point"}));
}

TEST(ThemePackage, SizeLimitsAreCheckedBeforeDecoding) {
    // The limit is inclusive: 4096 bytes get as far as the JSON parser, which rejects blanks, and
    // one byte more is refused for its size.
    EXPECT_EQ(failureOf([] { ThemePackage::decodeJSON(std::string(4097, ' ')); })->kind(), Kind::size);
    EXPECT_EQ(failureOf([] { ThemePackage::decodeJSON(std::string(4096, ' ')); })->kind(), Kind::encoding);
    // 5462 characters are decoded (4096 zero bytes, not JSON); 5463 are refused unread.
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload(std::string(5462, 'A')); })->kind(), Kind::encoding);
    // 5463 characters are 1365 groups of four plus three, which would give 4095 + 2 = 4097 bytes.
    // With 5462 the remainder is two characters, hence one byte, and the total is exactly 4096.
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload(std::string(5463, 'A')); })->kind(), Kind::size);
    // These characters are not valid base64url, so getting a size failure shows that the length is
    // tested before the content.
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload(std::string(5463, '=')); })->kind(), Kind::size);
    // Padding and the `+` of ordinary base64 both count as damage, even where the rest would
    // decode.
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload("e30="); })->kind(), Kind::encoding);
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload("e3+9"); })->kind(), Kind::encoding);
    EXPECT_EQ(failureOf([] { ThemePackage::decodePayload("e30"); })->kind(), Kind::format);  // "{}"
}

TEST(ThemePackage, Base64URLIsStrict) {
    EXPECT_EQ(ThemePackage::base64URLDecode(""), "");
    EXPECT_EQ(ThemePackage::base64URLDecode("QQ"), "A");
    EXPECT_EQ(ThemePackage::base64URLDecode("QUI"), "AB");
    // Covers both special characters: the indexes 62, 63 and 60 form the bits of 0xFB 0xFF, plus
    // two zero bits that are dropped.
    EXPECT_EQ(ThemePackage::base64URLDecode("-_8"), std::string("\xfb\xff", 2));
    EXPECT_EQ(ThemePackage::base64URLDecode("QUJD"), "ABC");
    // A single character carries six bits, too few for a byte, so a length of 4n + 1 cannot be
    // valid.
    EXPECT_EQ(ThemePackage::base64URLDecode("Q"), std::nullopt);
    EXPECT_EQ(ThemePackage::base64URLDecode("QQ=="), std::nullopt);
    EXPECT_EQ(ThemePackage::base64URLDecode("Q Q"), std::nullopt);
    EXPECT_EQ(ThemePackage::base64URLDecode("QUJD\xe4\xb8\xad"), std::nullopt);
}

TEST(ThemePackage, NormalizesColours) {
    // Six digits get the opaque alpha FF in front, while eight digits keep their own. Surrounding
    // blanks are trimmed, including the ideographic space U+3000, and letters are raised to upper
    // case. Three-digit shorthand and a doubled prefix are refused.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"#AABBCC", "0xFFAABBCC"}, {"AABBCC", "0xFFAABBCC"},   {" 0x80ff0000\t", "0x80FF0000"},
        {"0X80ff0000", "0x80FF0000"}, {"#abc", std::nullopt}, {"fff", std::nullopt},
        {"0xGG0000", std::nullopt},   {"#0xaabbcc", std::nullopt}, {"\u3000#aabbcc", "0xFFAABBCC"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ThemePackage::normalizedColor(text), expected) << text;
}

TEST(ThemePackage, CleansNamesAndAuthors) {
    json theme = validTheme();
    // The zero-width space, the control character and the outer blanks all have to go, including
    // the control character between the two letters.
    theme["name"] = "\u200b 夜\u0007空 ";
    // An author that is too long is cut to 40 characters, whereas a name that is too long makes
    // the whole theme fail, as checked below.
    theme["author"] = std::string(50, 'x');
    auto decoded = ThemePackage::decodeJSON(theme.dump());
    EXPECT_EQ(decoded.package.name, "夜空");
    EXPECT_EQ(decoded.package.author, std::string(40, 'x'));

    // The emoji consists of two code points, a hand and a skin tone, so counting code points would
    // give 41 and refuse the name.
    theme["name"] = std::string(39, 'a') + "👍🏽";  // 40 user-perceived characters
    theme["author"] = "   ";
    decoded = ThemePackage::decodeJSON(theme.dump());
    EXPECT_EQ(decoded.package.author, std::nullopt);
    theme["name"] = std::string(41, 'a');
    EXPECT_EQ(failureOf([&] { ThemePackage::decodeJSON(theme.dump()); })->kind(), Kind::name);
    theme["name"] = "ok";
    // One ID for each broken rule: too short, a capital letter, a hyphen, a leading digit and 33
    // characters where 32 are allowed.
    for (const char* id : {"a", "Abc", "ab-c", "1ab", "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_EQ(failureOf([&] { theme["id"] = id; ThemePackage::decodeJSON(theme.dump()); })->kind(), Kind::id) << id;
}

TEST(ThemePackage, RoundsLayoutAndReportsIgnoredMembers) {
    json theme = validTheme();
    theme["zeta"] = 1;
    theme["alpha"] = true;
    theme["colors"]["x"] = "#000000";
    // Values go to the nearest half and ties go up: 7.25 becomes 7.5, 2.75 becomes 3.0 and 7.2
    // becomes 7.0.
    theme["layout"] = {{"corner_radius", 7.25}, {"spacing", 7.2}, {"font_point", 10}, {"y", 1}, {"border_width", 2.75}};
    const auto decoded = ThemePackage::decodeJSON(theme.dump());
    // Unknown members do not fail the import but are reported: first the top-level ones, then
    // those in colors, then those in layout, with a dotted prefix for the nested ones.
    EXPECT_EQ(decoded.ignoredKeys, (std::vector<std::string>{"alpha", "zeta", "colors.x", "layout.y"}));
    const std::map<std::string, double> expected{
        {"corner_radius", 7.5}, {"spacing", 7.0}, {"font_point", 10.0}, {"border_width", 3.0}};
    EXPECT_EQ(decoded.package.layout, expected);
    EXPECT_EQ(decoded.package.version, 2);
    EXPECT_EQ(decoded.package.colors.at("label_color"), "0xFF112233");

    json onlyUnknown = validTheme();
    onlyUnknown["layout"] = {{"b", 1}, {"a", 2}};
    const auto noLayout = ThemePackage::decodeJSON(onlyUnknown.dump());
    // The version follows from whether a layout is left, not from the JSON, which said 2 here.
    EXPECT_EQ(noLayout.package.version, 1);
    EXPECT_EQ(noLayout.package.layout, std::nullopt);
    EXPECT_EQ(noLayout.ignoredKeys, (std::vector<std::string>{"layout.a", "layout.b"}));

    json version1 = validTheme();
    version1["version"] = 1;
    // A font_point of 9 is out of range in a version 2 theme. In version 1 the layout is set aside
    // as a whole without its values being checked, so decoding succeeds.
    version1["layout"] = {{"font_point", 9}};
    const auto v1 = ThemePackage::decodeJSON(version1.dump());
    EXPECT_EQ(v1.package.layout, std::nullopt);
    EXPECT_EQ(v1.ignoredKeys, std::vector<std::string>{"layout"});
}

TEST(ThemePackage, LinkRoundTrip) {
    std::map<std::string, std::string> colors;
    for (auto key : ThemePackage::colorKeys()) colors[std::string(key)] = "0x80FF00AA";
    // The name has a slash, quotes and non-ASCII letters, to exercise both the JSON escaping and
    // the payload encoding.
    const ThemePackage withLayout("sunset_2", "日落/黄昏 \"A\"", "作者", colors,
                                  std::map<std::string, double>{{"font_point", 16.5}, {"spacing", 4}});
    const ThemePackage coloursOnly("plain", "Plain", std::nullopt, colors, std::nullopt);
    EXPECT_EQ(withLayout.version, 2);
    EXPECT_EQ(coloursOnly.version, 1);
    for (const ThemePackage& package : {withLayout, coloursOnly}) {
        const std::string url = package.url();
        EXPECT_TRUE(url.starts_with("tovi-ime://theme?v=" + std::to_string(package.version) + "&d=")) << url;
        // The search starts behind `&d=`, as the equals signs of the query itself are legitimate.
        EXPECT_EQ(url.find_first_of("=+/", url.find("&d=") + 3), std::string::npos);
        const auto decoded = ThemePackage::decodeURL(url);
        EXPECT_EQ(decoded.package, package);
        EXPECT_TRUE(decoded.ignoredKeys.empty());
        // Scheme and host are compared without regard to case, and v may be left out because the
        // payload carries the version.
        EXPECT_EQ(ThemePackage::decodeURL("TOVI-IME://THEME?d=" + package.payload()).package, package);
    }
    const std::string canonical = coloursOnly.canonicalJSON();
    // The canonical form has sorted keys and no blanks, so equal packages give the same text.
    EXPECT_TRUE(canonical.starts_with("{\"colors\":{\"back_color\":\"0x80FF00AA\",\"border_color\""));
    EXPECT_TRUE(canonical.ends_with("\"format\":\"tovi-theme\",\"id\":\"plain\",\"name\":\"Plain\",\"version\":1}"));
    // Slashes and Chinese characters are written as they are, not as escape sequences.
    EXPECT_NE(withLayout.canonicalJSON().find("日落/黄昏"), std::string::npos);
    EXPECT_EQ(json::parse(withLayout.canonicalJSON()).get<ThemePackage>(), withLayout);
}

TEST(ThemePackage, SchemeValueListsColoursInOrder) {
    // Just one colour is given, so that the filling in of the missing ones can be seen below.
    const ThemePackage package("ocean", "海洋", "me", {{"back_color", "0xFF000000"}},
                               std::map<std::string, double>{{"spacing", 6}, {"corner_radius", 4}});
    const ConfigValue value = package.schemeValue();
    const auto& entries = *value.entries();
    // Name, author and color_format come first, then all 13 colours, then the two layout values.
    ASSERT_EQ(entries.size(), 3u + 13u + 2u);
    EXPECT_EQ(entries[0], ConfigValue::Entry("name", "海洋"));
    EXPECT_EQ(entries[1], ConfigValue::Entry("author", "me"));
    EXPECT_EQ(entries[2], ConfigValue::Entry("color_format", "argb"));
    EXPECT_EQ(entries[3], ConfigValue::Entry("back_color", "0xFF000000"));
    // A missing colour is written as fully transparent black, which keeps the number and order of
    // entries fixed.
    EXPECT_EQ(entries[4], ConfigValue::Entry("border_color", "0x00000000"));
    // Index 15 is the last colour, as the 13 colours begin at index 3.
    EXPECT_EQ(entries[15].key, "hilited_candidate_label_color");
    EXPECT_EQ(entries[16], ConfigValue::Entry("corner_radius", 4.0));
    EXPECT_EQ(entries[17], ConfigValue::Entry("spacing", 6.0));
    // Without an author that entry is left out altogether, so two leading entries remain.
    EXPECT_EQ(ThemePackage("a1", "n", std::nullopt, {}, std::nullopt).schemeValue().entries()->size(), 2u + 13u);
}
