/*
 * Checks how a frontend configuration and a dark flag become a panel theme: which scheme is
 * chosen, where each value is looked up, how numbers are limited and which colours stand in for
 * others. Most edge cases sit in one table that pairs a YAML text with a check on the resulting
 * theme. Further tests cover values computed from a finished theme, equality and hashing, and the
 * shared fallback. The deployment test runs the built program in a temporary workspace and reads
 * the file it generates, while the last one reads the shipped configuration straight from the
 * source tree.
 */
#include "TOVIPanel/PanelTheme.h"

#include "TOVICore/Workspace/ConfigValue.h"
#include "tovi/tests/ToviProcess.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace tovi;

namespace {

// Takes channels as 0 to 255 and alpha as 0 to 1. Dividing by 255.0 keeps the fractions, and the
// exact comparisons below rely on the theme reaching the same doubles.
ThemeColor rgb(int red, int green, int blue, double alpha = 1) { return {red / 255.0, green / 255.0, blue / 255.0, alpha}; }

PanelTheme theme(const std::string& yaml, bool dark = false, std::optional<std::string> schemeOverride = std::nullopt) {
    return PanelTheme(ConfigValue::parse(yaml), dark, std::move(schemeOverride));
}

} // namespace

// The fallback is the light theme of an empty configuration. Many later cases compare against
// these numbers, so changing a default here means going through the table below as well.
TEST(PanelTheme, EmptyMapIsTheFallback) {
    const PanelTheme& t = PanelTheme::fallback();
    EXPECT_EQ(t.schemeName, "tovi_light");
    EXPECT_EQ(t.displayName, "tovi_light");
    EXPECT_EQ(t.layout, PanelTheme::Layout::linear);
    EXPECT_FALSE(t.vertical);
    EXPECT_TRUE(t.inlinePreedit);
    EXPECT_FALSE(t.inlineCandidate);
    EXPECT_FALSE(t.translucency);
    // Full alpha is separate from the 0.96 inside the back colour.
    EXPECT_EQ(t.alpha, 1);
    EXPECT_EQ(t.cornerRadius, 10);
    EXPECT_EQ(t.hilitedCornerRadius, 6);
    EXPECT_EQ(t.configuredHilitedCornerRadius, 6);
    EXPECT_EQ(t.borderHeight, 6);
    EXPECT_EQ(t.borderWidth, 8);
    EXPECT_EQ(t.lineSpacing, 4);
    EXPECT_EQ(t.spacing, 8);
    EXPECT_EQ(t.baseOffset, 0);
    EXPECT_EQ(t.maxWidth, 640);
    EXPECT_EQ(t.fontFace, "PingFang SC");
    EXPECT_EQ(t.fontPoint, 17);
    EXPECT_EQ(t.labelFontFace, "PingFang SC");
    // Unset label and comment sizes are 0.8 of the main size: 17 * 0.8 = 13.6. The product isn't
    // exact in binary, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(t.labelFontPoint, 13.6);
    EXPECT_EQ(t.commentFontFace, "PingFang SC");
    EXPECT_DOUBLE_EQ(t.commentFontPoint, 13.6);
    EXPECT_EQ(t.candidateFormat, "[label] [candidate] [comment]");
    EXPECT_EQ(t.backColor, rgb(252, 252, 251, 0.96));
    EXPECT_EQ(t.borderColor, ThemeColor::clear);
    EXPECT_EQ(t.preeditBackColor, ThemeColor::clear);
    EXPECT_EQ(t.textColor, rgb(36, 35, 33));
    // Comparing with other fields instead of literals states the rule: these colours are taken
    // from the text, comment or highlighted candidate colour when the scheme sets none.
    EXPECT_EQ(t.hilitedTextColor, t.textColor);
    EXPECT_EQ(t.hilitedBackColor, ThemeColor::clear);
    EXPECT_EQ(t.candidateTextColor, t.textColor);
    EXPECT_EQ(t.commentTextColor, rgb(107, 106, 103));
    EXPECT_EQ(t.labelColor, t.commentTextColor);
    EXPECT_EQ(t.hilitedCandidateBackColor, rgb(182, 64, 50));
    EXPECT_EQ(t.hilitedCandidateTextColor, rgb(255, 255, 255));
    EXPECT_EQ(t.hilitedCommentTextColor, t.hilitedCandidateTextColor);
    EXPECT_EQ(t.hilitedCandidateLabelColor, t.hilitedCandidateTextColor);
    EXPECT_EQ(theme("{}"), t);
    // A style that is a number, or a root that is a string, acts like an empty map and raises no
    // error.
    EXPECT_EQ(theme("style: 3"), t);
    EXPECT_EQ(PanelTheme(ConfigValue("not a map"), false), t);

    // The dark flag changes the default colours but neither the scheme name nor the fonts. The
    // scheme name stays "tovi_light" because no dark scheme is configured.
    const PanelTheme dark = theme("{}", true);
    EXPECT_EQ(dark.schemeName, "tovi_light");
    EXPECT_EQ(dark.backColor, rgb(30, 30, 32, 0.95));
    EXPECT_EQ(dark.textColor, rgb(242, 242, 240));
    EXPECT_EQ(dark.candidateTextColor, dark.textColor);
    EXPECT_EQ(dark.commentTextColor, rgb(163, 163, 160));
    EXPECT_EQ(dark.labelColor, dark.commentTextColor);
    // The highlight is the same red in both modes, which is also why both have the same minimum
    // contrast further down.
    EXPECT_EQ(dark.hilitedCandidateBackColor, rgb(182, 64, 50));
    EXPECT_EQ(dark.fontPoint, t.fontPoint);
}

TEST(PanelTheme, ConfigurationEdges) {
    // One row of the table: the inputs of a theme and a check that looks just at the fields the
    // row is about. The name appears in the failure output, as the checks share one loop.
    struct Case {
        const char* name;
        std::string yaml;
        bool dark;
        std::optional<std::string> schemeOverride;
        std::function<void(const PanelTheme&)> check;
    };
    // The raw string starts with a line break so that it can be appended to a one-line style entry
    // and still be valid YAML. Scheme c is empty on purpose, to show a scheme without a name.
    const std::string schemes = R"(
preset_color_schemes:
  a: {name: 甲, text_color: 0x112233}
  b: {name: 乙}
  c: {})";
    // Numbers are looked up in the tovi part of style, then in the scheme, then in style itself.
    // The source also matters for limits: a corner radius of 4 is kept from the tovi part but
    // raised to 8 from the other two. A value of the wrong type ends the search: with "x" in the
    // tovi part the scheme's 20 is ignored and the default 10 is used.
    const Case cases[] = {
        {"dark without a dark scheme uses the configured one", "style: {color_scheme: a}" + schemes, true, {},
         [](const PanelTheme& t) {
             EXPECT_EQ(t.schemeName, "a");
             EXPECT_EQ(t.displayName, "甲");
             // Without a colour format the lowest byte is red, so 0x112233 reads as red 0x33,
             // green 0x22, blue 0x11.
             EXPECT_EQ(t.textColor, rgb(0x33, 0x22, 0x11));
             // Scheme a sets no back colour, so the default for dark mode fills the gap although
             // the scheme was configured as the ordinary one.
             EXPECT_EQ(t.backColor, rgb(30, 30, 32, 0.95));
         }},
        {"dark with a dark scheme", "style: {color_scheme: a, color_scheme_dark: b}" + schemes, true, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.displayName, "乙"); }},
        {"light ignores the dark scheme", "style: {color_scheme: a, color_scheme_dark: b}" + schemes, false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.schemeName, "a"); }},
        {"the override wins", "style: {color_scheme: a, color_scheme_dark: b}" + schemes, true, "c",
         [](const PanelTheme& t) {
             // The override beats the dark scheme even in dark mode. Scheme c has no name, so its
             // key is displayed.
             EXPECT_EQ(t.schemeName, "c");
             EXPECT_EQ(t.displayName, "c");
         }},
        {"a missing scheme", "style: {color_scheme: nowhere}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.displayName, "nowhere"); }},
        {"corner radius in tovi style", "style: {tovi: {corner_radius: 4}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.cornerRadius, 4); }},
        {"corner radius in the scheme", "preset_color_schemes: {tovi_light: {corner_radius: 4}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.cornerRadius, 8); }},
        {"corner radius in style", "style: {corner_radius: 4}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.cornerRadius, 8); }},
        {"corner radius as text", "style: {corner_radius: four}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.cornerRadius, 10); }},
        {"text in tovi style doesn't fall through",
         "style: {tovi: {corner_radius: x}}\npreset_color_schemes: {tovi_light: {corner_radius: 20}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.cornerRadius, 10); }},
        {"tovi style wins over the scheme and style",
         "style: {spacing: 1, tovi: {spacing: 3}}\npreset_color_schemes: {tovi_light: {spacing: 2}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.spacing, 3); }},
        {"the scheme wins over style", "style: {spacing: 1}\npreset_color_schemes: {tovi_light: {spacing: 2}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.spacing, 2); }},
        {"highlight radius 3", "preset_color_schemes: {tovi_light: {hilited_corner_radius: 3}}", false, {},
         [](const PanelTheme& t) {
             // From a scheme the radius in use is raised to at least 5, while the configured field
             // keeps the 3 that was asked for.
             EXPECT_EQ(t.hilitedCornerRadius, 5);
             EXPECT_EQ(t.configuredHilitedCornerRadius, 3);
         }},
        {"highlight radius -2", "preset_color_schemes: {tovi_light: {hilited_corner_radius: -2}}", false, {},
         [](const PanelTheme& t) {
             // Both limits apply in turn: -2 becomes 0 as the configured radius, and the radius in
             // use is then raised to 5.
             EXPECT_EQ(t.hilitedCornerRadius, 5);
             EXPECT_EQ(t.configuredHilitedCornerRadius, 0);
         }},
        {"highlight radius 3 in tovi style", "style: {tovi: {hilited_corner_radius: 3}}", false, {},
         [](const PanelTheme& t) {
             // The tovi part of style is taken at its word, so the minimum of 5 doesn't apply and
             // both fields agree.
             EXPECT_EQ(t.hilitedCornerRadius, 3);
             EXPECT_EQ(t.configuredHilitedCornerRadius, 3);
         }},
        {"alpha 0", "style: {alpha: 0}", false, {}, [](const PanelTheme& t) { EXPECT_DOUBLE_EQ(t.alpha, 0.1); }},
        {"alpha 2", "style: {alpha: 2}", false, {}, [](const PanelTheme& t) { EXPECT_EQ(t.alpha, 1); }},
        {"font point 100", "style: {font_point: 100}", false, {},
         [](const PanelTheme& t) {
             // The main size is limited to 40 first and the others are derived from the result: 40
             // * 0.8 = 32. Deriving from the raw 100 would give 80, limited to 40.
             EXPECT_EQ(t.fontPoint, 40);
             EXPECT_EQ(t.labelFontPoint, 32);
             EXPECT_EQ(t.commentFontPoint, 32);
         }},
        {"font point 4", "style: {font_point: 4}", false, {},
         [](const PanelTheme& t) {
             // The derived sizes have the same lower limit: 4 becomes 8, and 8 * 0.8 = 6.4 is
             // raised to 8 again.
             EXPECT_EQ(t.fontPoint, 8);
             EXPECT_EQ(t.labelFontPoint, 8);
             EXPECT_EQ(t.commentFontPoint, 8);
         }},
        {"label size of its own", "style: {label_font_point: 50, comment_font_point: 12.5}", false, {},
         [](const PanelTheme& t) {
             // Sizes given explicitly skip the factor of 0.8 but not the limit, so 50 becomes 40
             // and 12.5 stays.
             EXPECT_EQ(t.labelFontPoint, 40);
             EXPECT_EQ(t.commentFontPoint, 12.5);
         }},
        {"two font families", "style: {font_face: \"\\tSource Han Sans SC , PingFang SC\"}", false, {},
         [](const PanelTheme& t) {
             // Just the first family of a comma-separated list is used, with spaces and tabs
             // around it removed. Labels and comments inherit the shortened name, not the list.
             EXPECT_EQ(t.fontFace, "Source Han Sans SC");
             EXPECT_EQ(t.labelFontFace, "Source Han Sans SC");
             EXPECT_EQ(t.commentFontFace, "Source Han Sans SC");
         }},
        {"label and comment faces", "style: {label_font_face: ' Menlo,x', comment_font_face: [a]}", false, {},
         [](const PanelTheme& t) {
             EXPECT_EQ(t.labelFontFace, "Menlo");
             // A list is no font name, so the comment face falls back to the main one.
             EXPECT_EQ(t.commentFontFace, "PingFang SC");
         }},
        {"Stacked with a capital S", "style: {candidate_list_layout: Stacked}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.layout, PanelTheme::Layout::linear); }},
        {"stacked", "style: {candidate_list_layout: stacked, text_orientation: vertical}", false, {},
         [](const PanelTheme& t) {
             EXPECT_EQ(t.layout, PanelTheme::Layout::stacked);
             EXPECT_TRUE(t.vertical);
         }},
        {"a quoted false", "style: {inline_preedit: \"false\", inline_candidate: \"true\"}", false, {},
         [](const PanelTheme& t) {
             // Quoted words are strings, not booleans, so both fields keep their defaults: true
             // for the inline preedit and false for the inline candidate.
             EXPECT_TRUE(t.inlinePreedit);
             EXPECT_FALSE(t.inlineCandidate);
         }},
        {"booleans", "style: {inline_preedit: false, inline_candidate: true, translucency: true}", false, {},
         [](const PanelTheme& t) {
             EXPECT_FALSE(t.inlinePreedit);
             EXPECT_TRUE(t.inlineCandidate);
             EXPECT_TRUE(t.translucency);
         }},
        {"limits", "style: {border_height: -1, border_width: -2, max_width: -3, line_spacing: -4, base_offset: -5}", false,
         {},
         [](const PanelTheme& t) {
             // Borders and maximum width can't go below 0, whereas the spacings may be negative
             // within limits, so -4 and -5 pass unchanged.
             EXPECT_EQ(t.borderHeight, 0);
             EXPECT_EQ(t.borderWidth, 0);
             EXPECT_EQ(t.maxWidth, 0);
             EXPECT_EQ(t.lineSpacing, -4);
             EXPECT_EQ(t.baseOffset, -5);
         }},
        {"numbers no panel can use",
         "style: {tovi: {corner_radius: 100000000, hilited_corner_radius: -7.5}, border_height: 100000.0, "
         "border_width: 1.0e300, max_width: 10000000, line_spacing: 100000, spacing: -100000, base_offset: 1.0e9, "
         "font_point: 1000000, alpha: -1.0e300}",
         false, {},
         [](const PanelTheme& t) {
             // These rows pin both ends of the ranges with values far outside them, so that a
             // mistyped configuration can't produce a huge panel or overflow a later conversion to
             // integers.
             EXPECT_EQ(t.cornerRadius, 64);
             // A negative radius stops at 0 for both fields here, because the minimum of 5 isn't
             // applied to the tovi part.
             EXPECT_EQ(t.hilitedCornerRadius, 0);
             EXPECT_EQ(t.configuredHilitedCornerRadius, 0);
             EXPECT_EQ(t.borderHeight, 32);
             EXPECT_EQ(t.borderWidth, 32);
             EXPECT_EQ(t.maxWidth, 4096);
             EXPECT_EQ(t.lineSpacing, 40);
             // Spacing stops at -10, the same lower limit that line spacing shows in the next row.
             EXPECT_EQ(t.spacing, -10);
             EXPECT_EQ(t.baseOffset, 100);
             EXPECT_EQ(t.fontPoint, 40);
             EXPECT_DOUBLE_EQ(t.alpha, 0.1);
         }},
        {"large numbers in the scheme", "preset_color_schemes: {tovi_light: {corner_radius: 500, hilited_corner_radius: 77, "
         "line_spacing: -50, base_offset: -1000}}",
         false, {},
         [](const PanelTheme& t) {
             // The upper limits hold for scheme values too: 64 for the panel and 32 for the
             // highlight, in the configured field as well as the one in use.
             EXPECT_EQ(t.cornerRadius, 64);
             EXPECT_EQ(t.hilitedCornerRadius, 32);
             EXPECT_EQ(t.configuredHilitedCornerRadius, 32);
             EXPECT_EQ(t.lineSpacing, -10);
             // The base offset has an uneven range, -40 to 100; the upper end is checked in the
             // row above.
             EXPECT_EQ(t.baseOffset, -40);
         }},
        {"the template as it is", "style: {candidate_format: '%c %@'}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.candidateFormat, "%c %@"); }},
        {"argb colours", "preset_color_schemes: {tovi_light: {color_format: argb, back_color: 0x80112233}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.backColor, rgb(0x11, 0x22, 0x33, 0x80 / 255.0)); }},
        {"the default order", "preset_color_schemes: {tovi_light: {back_color: 0x80112233}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.backColor, rgb(0x33, 0x22, 0x11, 0x80 / 255.0)); }},
        {"colours only from the scheme", "style: {back_color: 0xFF000000, tovi: {back_color: 0xFF000000}}", false, {},
         [](const PanelTheme& t) { EXPECT_EQ(t.backColor, rgb(252, 252, 251, 0.96)); }},
        {"the preedit highlight alone", "preset_color_schemes: {tovi_light: {hilited_back_color: 0x00FF00}}", false, {},
         [](const PanelTheme& t) {
             // With no candidate highlight in the scheme, the preedit highlight is used for both.
             // A key that is present but unreadable doesn't count as missing: the next row gets
             // the built-in red instead of this green.
             EXPECT_EQ(t.hilitedCandidateBackColor, rgb(0, 255, 0));
             EXPECT_EQ(t.hilitedBackColor, rgb(0, 255, 0));
         }},
        {"an unreadable candidate highlight",
         "preset_color_schemes: {tovi_light: {hilited_back_color: 0x00FF00, hilited_candidate_back_color: green}}", false,
         {}, [](const PanelTheme& t) { EXPECT_EQ(t.hilitedCandidateBackColor, rgb(182, 64, 50)); }},
        {"colour defaults follow other fields",
         "preset_color_schemes: {tovi_light: {text_color: 0x010203, comment_text_color: 0x040506, "
         "hilited_candidate_text_color: 0x070809}}",
         false, {},
         [](const PanelTheme& t) {
             // Missing colours follow the scheme's own values, not the built-in ones: 0x010203 for
             // the text gives red 3, green 2, blue 1 for the candidates and the highlighted
             // preedit too.
             EXPECT_EQ(t.hilitedTextColor, rgb(3, 2, 1));
             EXPECT_EQ(t.candidateTextColor, rgb(3, 2, 1));
             EXPECT_EQ(t.labelColor, rgb(6, 5, 4));
             EXPECT_EQ(t.hilitedCommentTextColor, rgb(9, 8, 7));
             EXPECT_EQ(t.hilitedCandidateLabelColor, rgb(9, 8, 7));
         }},
        {"a scheme that is no map", "preset_color_schemes: {tovi_light: [1]}\nstyle: {spacing: 2}", false, {},
         [](const PanelTheme& t) {
             // A scheme given as a list supplies neither a name nor values, so its key is
             // displayed and the lookup goes on to style, where spacing is 2.
             EXPECT_EQ(t.displayName, "tovi_light");
             EXPECT_EQ(t.spacing, 2);
         }},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since the line number points into a lambda and not at
        // the inputs.
        SCOPED_TRACE(c.name);
        c.check(theme(c.yaml, c.dark, c.schemeOverride));
    }
}

TEST(PanelTheme, SchemeNames) {
    // librime's own files may repeat a key; every entry counts.
    ConfigValue frontend = ConfigValue::map();
    // The second "b" must survive as an entry of its own, with the order kept. A scheme without a
    // name, or one that isn't a map, is listed under its key.
    frontend.set(ConfigValue::map({{"b", ConfigValue::map({{"name", "乙"}})},
                                   {"a", ConfigValue::map({{"author", "x"}})},
                                   {"c", ConfigValue(ConfigValue::List{1})},
                                   {"b", ConfigValue::map({{"name", "丙"}})}}),
                 "preset_color_schemes");
    const auto names = PanelTheme::schemeNames(frontend);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"b", "乙"}, {"a", "a"}, {"c", "c"}, {"b", "丙"}}));
    // A list in place of the map gives no names, just like a missing key.
    EXPECT_TRUE(PanelTheme::schemeNames(ConfigValue::parse("preset_color_schemes: [a, b]")).empty());
    EXPECT_TRUE(PanelTheme::schemeNames(ConfigValue::parse("{}")).empty());
}

TEST(PanelTheme, DerivedValues) {
    // A copy, since the fallback is shared and the lines below change fields one after another;
    // each expectation builds on the changes before it.
    PanelTheme t = PanelTheme::fallback();
    EXPECT_EQ(t.effectiveBackColor(), t.backColor);
    t.translucency = true;
    t.alpha = 0.9;
    t.backColor.alpha = 1;
    // With an opaque back colour and an alpha of 0.9 the result is 0.9 * 0.72 = 0.648, so
    // translucency lowers the opacity beyond the theme's own alpha. The colour channels stay as
    // they are.
    EXPECT_DOUBLE_EQ(t.effectiveBackColor().alpha, 0.648);
    EXPECT_EQ(t.effectiveBackColor().red, t.backColor.red);

    EXPECT_FALSE(PanelTheme::fallback().hasDarkBackground());
    EXPECT_TRUE(theme("{}", true).hasDarkBackground());

    EXPECT_EQ(PanelTheme::fallback().highlightShape(), PanelTheme::HighlightShape::inset);
    // Borders of 2 on both sides still count as narrow and give a filled highlight. Raising just
    // the height to 2.5 is enough to go back to the inset shape.
    t.borderWidth = 2;
    t.borderHeight = 2;
    EXPECT_EQ(t.highlightShape(), PanelTheme::HighlightShape::filled);
    t.borderHeight = 2.5;
    EXPECT_EQ(t.highlightShape(), PanelTheme::HighlightShape::inset);

    // The four calls cover different outcomes: 10 - 2 = 8 is the plain difference, while 5 and 10
    // give the theme's highlight radius of 6 instead of 5. With 5 and 4 that 6 is cut to 4, and
    // 1.4 and 3 give 2 rather than 1.6.
    EXPECT_EQ(PanelTheme::fallback().insetHighlightRadius(2, 10), 8);
    EXPECT_EQ(PanelTheme::fallback().insetHighlightRadius(1.4, 3), 2);
    EXPECT_EQ(PanelTheme::fallback().insetHighlightRadius(5, 10), 6);
    EXPECT_EQ(PanelTheme::fallback().insetHighlightRadius(5, 4), 4);
}

TEST(PanelTheme, MinimumTextContrast) {
    const PanelTheme& fallback = PanelTheme::fallback();
    // The lowest contrast is that of white text on the red highlight, which the light and dark
    // defaults share, so both give 5.57. Ordinary candidate text is far above it at 14.65.
    EXPECT_NEAR(fallback.minimumTextContrast(), 5.57, 0.01);
    // The back colour has an alpha of 0.96, and contrast needs opaque colours, so it is first laid
    // over a middle grey and the text is then laid over the result.
    const ThemeColor base = fallback.backColor.over({0.5, 0.5, 0.5, 1});
    EXPECT_NEAR(fallback.candidateTextColor.over(base).contrast(base), 14.65, 0.01);
    EXPECT_NEAR(theme("{}", true).minimumTextContrast(), 5.57, 0.01);
}

TEST(PanelTheme, EqualInputEqualThemes) {
    const std::string yaml = "style: {font_point: 15, tovi: {spacing: 3}}";
    EXPECT_EQ(theme(yaml), theme(yaml));
    EXPECT_EQ(std::hash<PanelTheme>()(theme(yaml)), std::hash<PanelTheme>()(theme(yaml)));
    EXPECT_NE(theme(yaml), theme(yaml, true));
    // Unequal hashes aren't guaranteed for unequal themes in general; this checks that the hash
    // reacts to the fields that differ between light and dark.
    EXPECT_NE(std::hash<PanelTheme>()(theme(yaml)), std::hash<PanelTheme>()(theme(yaml, true)));
    PanelTheme zero = PanelTheme::fallback();
    // -0.0 equals 0.0 but has different bits, so a hash over the raw bytes would break the rule
    // that equal themes have equal hashes.
    zero.baseOffset = -0.0;
    EXPECT_EQ(zero, PanelTheme::fallback());
    EXPECT_EQ(std::hash<PanelTheme>()(zero), std::hash<PanelTheme>()(PanelTheme::fallback()));
    EXPECT_EQ(PanelTheme::Layout::fromRawValue("stacked"), PanelTheme::Layout::stacked);
    // Raw values are case-sensitive, which is why "Stacked" in a configuration ends up as the
    // linear default.
    EXPECT_EQ(PanelTheme::Layout::fromRawValue("Stacked"), std::nullopt);
    EXPECT_EQ(PanelTheme::Layout(PanelTheme::Layout::stacked).rawValue(), "stacked");
}

TEST(PanelTheme, DeployedFrontendConfiguration) {
    test::TempDir dir;
    const auto user = dir / "Rime";
    const std::string workspace = test::workspaceArguments(user);
    // Stops the test on failure, because the file loaded next exists only after a successful
    // deployment.
    ASSERT_EQ(test::runTovi("deploy " + workspace).status, 0);
    const ConfigValue frontend = ConfigValue::load(user / "build/tovi.yaml");

    const PanelTheme light(frontend, false);
    EXPECT_EQ(light.schemeName, "tovi_light");
    EXPECT_EQ(light.displayName, "TOVI 浅色");
    // The alpha of 0.96 is rounded to a byte: 0.96 * 255 = 244.8, which is 245 or 0xF5.
    EXPECT_EQ(light.backColor.argbString(), "0xF5FCFCFB");
    EXPECT_EQ(light.textColor.argbString(), "0xFF242321");
    EXPECT_EQ(light.hilitedCandidateBackColor, rgb(182, 64, 50));
    EXPECT_EQ(light.fontPoint, 17);
    // The deployed configuration gives 14, not the derived 17 * 0.8 = 13.6, so the label size is
    // set explicitly there.
    EXPECT_EQ(light.labelFontPoint, 14);
    EXPECT_EQ(light.commentFontPoint, 14);
    EXPECT_EQ(light.cornerRadius, 10);
    EXPECT_EQ(light.hilitedCornerRadius, 6);
    EXPECT_GE(light.minimumTextContrast(), 3);

    const PanelTheme dark(frontend, true);
    EXPECT_EQ(dark.schemeName, "tovi_dark");
    EXPECT_EQ(dark.displayName, "TOVI 深色");
    EXPECT_TRUE(dark.hasDarkBackground());
    EXPECT_GE(dark.minimumTextContrast(), 3);
    // Equality with the dark flag set shows that the light scheme leaves none of the compared
    // values to the defaults for dark mode.
    EXPECT_EQ(PanelTheme(frontend, true, "tovi_light"), light);
    EXPECT_EQ(PanelTheme::schemeNames(frontend),
              (std::vector<std::pair<std::string, std::string>>{
                  {"tovi_dark", "TOVI 深色"}, {"tovi_ink", "TOVI 墨蓝"}, {"tovi_jade", "TOVI 青瓷"}, {"tovi_light", "TOVI 浅色"}}));
    EXPECT_EQ(PanelTheme(frontend, false), light);
    EXPECT_EQ(std::hash<PanelTheme>()(PanelTheme(frontend, false)), std::hash<PanelTheme>()(light));

    // Changes the ordinary scheme and deploys again, which rewrites the generated file. The
    // frontend loaded earlier keeps its old values and serves as the reference below.
    ASSERT_EQ(test::runTovi("set appearance.color_scheme tovi_dark --deploy " + workspace).status, 0);
    const PanelTheme switched(ConfigValue::load(user / "build/tovi.yaml"), false);
    EXPECT_EQ(switched.schemeName, "tovi_dark");
    // The dark scheme gives the same theme whether it is chosen as the ordinary scheme in light
    // mode or through the dark flag.
    EXPECT_EQ(switched, PanelTheme(frontend, true));
}

TEST(PanelTheme, FallbackIsBuiltOnceAcrossThreads) {
    std::vector<const PanelTheme*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &PanelTheme::fallback(); });
    for (auto& thread : threads) thread.join();
    // Compares addresses, not contents: equal copies made by different threads would fail here.
    for (const PanelTheme* theme : seen) EXPECT_EQ(theme, seen[0]);
    EXPECT_EQ(*seen[0], PanelTheme(ConfigValue::map(), false));
}

// Every shipped scheme keeps its text readable, and both kinds of background are offered.
TEST(PanelTheme, ShippedSchemesAreReadable) {
    const ConfigValue frontend = ConfigValue::load(test::sourceDir() / "SharedSupport/tovi.yaml");
    const auto schemes = PanelTheme::schemeNames(frontend);
    int dark = 0;
    for (const auto& [id, name] : schemes) {
        // The scheme is passed as the override, so the configured choice doesn't matter. Dark mode
        // is off, so a dark scheme has to bring its own colours to pass as dark.
        const PanelTheme theme(frontend, false, id);
        // Stricter than the limit of 3 in the deployment test, and the scheme's key is printed on
        // failure.
        EXPECT_GE(theme.minimumTextContrast(), 4.5) << id;
        dark += theme.hasDarkBackground();
    }
    EXPECT_GE(dark, 1);
    // The size is cast before subtracting, so that the count of light schemes is signed and
    // compares cleanly with 1.
    EXPECT_GE(static_cast<int>(schemes.size()) - dark, 1);
}
