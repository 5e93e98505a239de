/*
 * Turns a frontend configuration into a complete theme, with a default for whatever is absent or
 * has the wrong type. The constructor picks the scheme first, then reads layout keys through
 * LayoutSource and colours from the scheme alone, and holds the numbers to their ranges. Later
 * fields fall back on earlier ones, so the order of the assignments matters. The methods after it
 * derive drawing decisions from the resolved fields, and the hash folds those fields into one
 * value.
 */
#include "TOVIPanel/PanelTheme.h"

#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <algorithm>
#include <array>

namespace tovi {

using Layout = PanelTheme::Layout;

// Matches the exact lower-case names and gives nullopt for others, so the caller decides on a
// default.
std::optional<Layout> Layout::fromRawValue(std::string_view rawValue) {
    if (rawValue == "linear") return linear;
    if (rawValue == "stacked") return stacked;
    return std::nullopt;
}

std::string Layout::rawValue() const { return value_ == stacked ? "stacked" : "linear"; }

namespace {

// Channels run from 0 to 255 and are scaled to 0 to 1, so 182 becomes about 0.714. Alpha is
// already a fraction and passes unchanged.
ThemeColor rgb(int red, int green, int blue, double alpha = 1) { return {red / 255.0, green / 255.0, blue / 255.0, alpha}; }

const ThemeColor kHighlight = rgb(182, 64, 50);
const ThemeColor kWhite = rgb(255, 255, 255);

using Range = PanelTheme::Range;

// Clamps to both bounds: a width of 5000 in kMaxWidthRange becomes 4096. The argument order
// matters for NaN: std::min returns its first argument when the comparison fails, so NaN ends at
// the upper bound instead of passing through.
double limited(double value, Range range) { return std::max(range.lowerBound, std::min(range.upperBound, value)); }

// What a panel can lay out and draw, in points. A theme may come from a link, so
// every number is held to these: a spacing of millions would make a content
// taller than any screen and hang the input method while it is measured.
constexpr Range kAlphaRange{0.1, 1};
constexpr Range kCornerRadiusRange{0, 64};
constexpr Range kHighlightRadiusRange{0, 32};
constexpr Range kBorderRange{0, 32};
constexpr Range kLineSpacingRange{-10, 40};
constexpr Range kSpacingRange{-10, 80};
constexpr Range kBaseOffsetRange{-40, 100};
constexpr Range kMaxWidthRange{0, 4096};  // 0: no limit

// Accepts the null pointer of a failed lookup, so callers can chain value_or directly.
std::optional<std::string> text(const ConfigValue* value) { return value ? value->stringValue() : std::nullopt; }

// The maps that layout keys are looked up in, in order of precedence.
class LayoutSource {
public:
    // The maps are borrowed and must outlive this object. Each may be null, and find() then skips
    // it. The tovi style has to stay first, because find() recognises it by index 0.
    LayoutSource(const ConfigValue* toviStyle, const ConfigValue* scheme, const ConfigValue* style)
        : maps_{toviStyle, scheme, style} {}

    // Refers into the configuration and holds no copy.
    struct Found {
        const ConfigValue& value;
        bool fromToviStyle;
    };

    // The entry of the first map that has the key, whatever its type.
    std::optional<Found> find(std::string_view key) const {
        for (size_t i = 0; i < maps_.size(); ++i)
            if (const ConfigValue* value = maps_[i] ? (*maps_[i])[key] : nullptr) return Found{*value, i == 0};
        return std::nullopt;
    }

    // An entry of another type yields nullopt and the search doesn't go on: a string under "alpha"
    // in the tovi style hides a number in the scheme, and the caller's default applies.
    std::optional<double> number(std::string_view key) const {
        const auto found = find(key);
        if (!found) return std::nullopt;
        const auto kind = found->value.kind();
        // Checked before the conversion, so a value of another kind never counts as a number.
        if (kind != ConfigValue::Kind::Int && kind != ConfigValue::Kind::Double) return std::nullopt;
        return found->value.doubleValue();
    }

    bool boolean(std::string_view key, bool fallback) const {
        const auto found = find(key);
        return found ? found->value.boolValue().value_or(fallback) : fallback;
    }

    std::optional<std::string> string(std::string_view key) const {
        const auto found = find(key);
        return found ? found->value.stringValue() : std::nullopt;
    }

    // The first of a comma-separated list of font families.
    std::optional<std::string> face(std::string_view key) const {
        // Without a comma, find returns npos and substr keeps the whole text. "A, B" gives "A".
        const auto faces = string(key);
        if (!faces) return std::nullopt;
        return std::string(trimmingSpacesAndTabs(std::string_view(*faces).substr(0, faces->find(','))));
    }

    // A corner radius: a number in tovi style as it is, else floored.
    double radius(std::string_view key, double fallback, double floor) const {
        // With fallback 10 and floor 8, a 3 from the tovi style stays 3, while a 3 from the scheme
        // or the plain style is raised to 8. An entry in the tovi style that isn't a number gives
        // 10, as does a missing key.
        const auto found = find(key);
        const auto value = number(key);
        if (found && found->fromToviStyle && value) return *value;
        if (found && found->fromToviStyle) return std::max(floor, fallback);
        return std::max(floor, value.value_or(fallback));
    }

private:
    std::array<const ConfigValue*, 3> maps_;
};

} // namespace

PanelTheme::PanelTheme(const ConfigValue& frontend, bool dark, std::optional<std::string> schemeOverride) {
    // Stands in for a missing or mistyped style or scheme, so the lookups below can dereference
    // both pointers without further checks.
    static const ConfigValue empty = ConfigValue::map();
    const ConfigValue* style = frontend["style"];
    if (!style || style->kind() != ConfigValue::Kind::Map) style = &empty;

    const std::string configured = text((*style)["color_scheme"]).value_or("tovi_light");
    const auto darkScheme = text((*style)["color_scheme_dark"]);
    // An override wins in both modes. The dark scheme counts only when dark is set and the key
    // exists, so a dark theme without one still uses the configured scheme.
    schemeName = schemeOverride ? *schemeOverride : (dark && darkScheme ? *darkScheme : configured);
    const ConfigValue* scheme = frontend.valueAt("preset_color_schemes/" + schemeName);
    if (!scheme || scheme->kind() != ConfigValue::Kind::Map) scheme = &empty;
    // Read before any colour, since the same channel order applies to each colour of the scheme.
    const std::string format = text((*scheme)["color_format"]).value_or("bgr");
    displayName = text((*scheme)["name"]).value_or(schemeName);

    // The tovi entry may be absent, in which case the scheme is searched first.
    const LayoutSource source((*style)["tovi"], scheme, style);
    // Missing or unknown text means linear.
    layout = source.string("candidate_list_layout") == "stacked" ? Layout::stacked : Layout::linear;
    vertical = source.string("text_orientation") == "vertical";
    inlinePreedit = source.boolean("inline_preedit", true);
    inlineCandidate = source.boolean("inline_candidate", false);
    translucency = source.boolean("translucency", false);
    alpha = limited(source.number("alpha").value_or(1), kAlphaRange);
    cornerRadius = limited(source.radius("corner_radius", 10, 8), kCornerRadiusRange);
    hilitedCornerRadius = limited(source.radius("hilited_corner_radius", 6, 5), kHighlightRadiusRange);
    // The same key without the floor: a 2 in the scheme gives 2 here but 5 in hilitedCornerRadius.
    // When no number is set, both fields agree.
    configuredHilitedCornerRadius =
        limited(source.number("hilited_corner_radius").value_or(hilitedCornerRadius), kHighlightRadiusRange);
    borderHeight = limited(source.number("border_height").value_or(6), kBorderRange);
    borderWidth = limited(source.number("border_width").value_or(8), kBorderRange);
    lineSpacing = limited(source.number("line_spacing").value_or(4), kLineSpacingRange);
    spacing = limited(source.number("spacing").value_or(8), kSpacingRange);
    baseOffset = limited(source.number("base_offset").value_or(0), kBaseOffsetRange);
    maxWidth = limited(source.number("max_width").value_or(640), kMaxWidthRange);
    fontFace = source.face("font_face").value_or("PingFang SC");
    // Resolved before the label and comment sizes, which default to 0.8 of it: 17 gives 13.6. The
    // default follows the clamped size, not the configured one.
    fontPoint = limited(source.number("font_point").value_or(17), fontPointRange);
    labelFontFace = source.face("label_font_face").value_or(fontFace);
    labelFontPoint = limited(source.number("label_font_point").value_or(0.8 * fontPoint), fontPointRange);
    commentFontFace = source.face("comment_font_face").value_or(fontFace);
    commentFontPoint = limited(source.number("comment_font_point").value_or(0.8 * fontPoint), fontPointRange);
    candidateFormat = source.string("candidate_format").value_or("[label] [candidate] [comment]");

    // Colours come from the scheme alone.
    const auto color = [&](std::string_view key, ThemeColor fallback) {
        return ThemeColor::fromRime((*scheme)[key], format).value_or(fallback);
    };
    backColor = color("back_color", dark ? rgb(30, 30, 32, 0.95) : rgb(252, 252, 251, 0.96));
    borderColor = color("border_color", ThemeColor::clear);
    preeditBackColor = color("preedit_back_color", ThemeColor::clear);
    // Has to precede the colours that fall back on it, such as the candidate text and the
    // highlighted preedit text.
    textColor = color("text_color", dark ? rgb(242, 242, 240) : rgb(36, 35, 33));
    hilitedTextColor = color("hilited_text_color", textColor);
    hilitedBackColor = color("hilited_back_color", ThemeColor::clear);
    candidateTextColor = color("candidate_text_color", textColor);
    commentTextColor = color("comment_text_color", dark ? rgb(163, 163, 160) : rgb(107, 106, 103));
    // Follows the comment colour, so a scheme that sets only that one colours its labels as well.
    labelColor = color("label_color", commentTextColor);
    // A scheme that only sets the preedit highlight highlights candidates with it too.
    hilitedCandidateBackColor = (*scheme)["hilited_candidate_back_color"] ? color("hilited_candidate_back_color", kHighlight)
                                                                          : color("hilited_back_color", kHighlight);
    // The next three form a chain: the highlighted label falls back on the highlighted comment,
    // that on the highlighted candidate text, and that on white. Reordering them would read a
    // colour before it is set.
    hilitedCandidateTextColor = color("hilited_candidate_text_color", kWhite);
    hilitedCommentTextColor = color("hilited_comment_text_color", hilitedCandidateTextColor);
    hilitedCandidateLabelColor = color("hilited_candidate_label_color", hilitedCommentTextColor);
}

// The light theme made of defaults alone, built on the first call and shared from then on.
const PanelTheme& PanelTheme::fallback() {
    static const PanelTheme theme(ConfigValue::map(), false);
    return theme;
}

// Pairs each scheme's key with its display name, or with the key again when it has no name. The
// list is empty when there are no scheme entries.
std::vector<std::pair<std::string, std::string>> PanelTheme::schemeNames(const ConfigValue& frontend) {
    std::vector<std::pair<std::string, std::string>> names;
    const ConfigValue* schemes = frontend["preset_color_schemes"];
    const auto* entries = schemes ? schemes->entries() : nullptr;
    if (!entries) return names;
    for (const auto& entry : *entries) names.emplace_back(entry.key, text(entry.value["name"]).value_or(entry.key));
    return names;
}

// Both factors multiply the colour's own alpha: 0.96 with translucency and an alpha of 0.5 gives
// 0.96 × 0.72 × 0.5, about 0.35. It works on a copy, so the contrast methods still see the
// configured colour.
ThemeColor PanelTheme::effectiveBackColor() const {
    ThemeColor color = backColor;
    if (translucency) color.alpha *= 0.72;
    color.alpha *= alpha;
    return color;
}

// A background that contrasts more with white than with black counts as dark, and a tie counts as
// light.
bool PanelTheme::hasDarkBackground() const {
    return backColor.contrast(rgb(255, 255, 255)) > backColor.contrast(rgb(0, 0, 0));
}

PanelTheme::HighlightShape PanelTheme::highlightShape() const {
    // One border above 2 is enough for an inset highlight. The defaults, 8 wide and 6 high, give
    // inset, while 2 and 2 give filled.
    return borderWidth > 2 || borderHeight > 2 ? HighlightShape::inset : HighlightShape::filled;
}

double PanelTheme::insetHighlightRadius(double gap, double panelRadius) const {
    // Close to the edge the highlight's corner runs parallel to the panel's: panel radius 10 and
    // gap 3 give 7. The minimum of 2 matters for small panels, such as radius 2 with gap 0.5.
    if (gap < panelRadius / 2) return std::max(panelRadius - gap, 2.0);
    // Further in, the theme's own radius applies, but never more than the panel's: with radius 10,
    // gap 8 and a highlight radius of 6 the result is 6.
    return std::min(panelRadius, hilitedCornerRadius);
}

double PanelTheme::minimumTextContrast() const {
    // Colours may be translucent, so they are flattened before they are compared, with mid grey in
    // place of the desktop. The order follows the drawing: background, then highlight, then text.
    const ThemeColor base = backColor.over({0.5, 0.5, 0.5, 1});
    const double plain = candidateTextColor.over(base).contrast(base);
    const ThemeColor highlight = hilitedCandidateBackColor.over(base);
    const double emphasised = hilitedCandidateTextColor.over(highlight).contrast(highlight);
    // The worse of the two cases decides. Label and comment colours don't take part.
    return std::min(plain, emphasised);
}

} // namespace tovi

// Equal themes must give equal hashes, so a field may be added here only if equality compares it
// too.
std::size_t std::hash<tovi::PanelTheme>::operator()(const tovi::PanelTheme& t) const {
    std::size_t seed = 0;
    // Mixes the running seed into each step, so the same values in another order give a different
    // result, and two fields that swap values don't cancel out as they would with a plain XOR.
    const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const auto text = [](const std::string& value) { return std::hash<std::string>()(value); };
    const auto number = [](double value) { return std::hash<double>()(value); };
    const auto flag = [](bool value) { return std::hash<bool>()(value); };
    const auto color = [](const tovi::ThemeColor& value) { return std::hash<tovi::ThemeColor>()(value); };
    for (const std::size_t value :
         {text(t.schemeName), text(t.displayName), text(t.layout.rawValue()), flag(t.vertical), flag(t.inlinePreedit),
          flag(t.inlineCandidate), flag(t.translucency), number(t.alpha), number(t.cornerRadius),
          number(t.hilitedCornerRadius), number(t.configuredHilitedCornerRadius), number(t.borderHeight),
          number(t.borderWidth), number(t.lineSpacing), number(t.spacing), number(t.baseOffset), number(t.maxWidth),
          text(t.fontFace), number(t.fontPoint), text(t.labelFontFace), number(t.labelFontPoint),
          text(t.commentFontFace), number(t.commentFontPoint), text(t.candidateFormat), color(t.backColor),
          color(t.borderColor), color(t.preeditBackColor), color(t.textColor), color(t.hilitedTextColor),
          color(t.hilitedBackColor), color(t.candidateTextColor), color(t.commentTextColor), color(t.labelColor),
          color(t.hilitedCandidateBackColor), color(t.hilitedCandidateTextColor), color(t.hilitedCommentTextColor),
          color(t.hilitedCandidateLabelColor)})
        combine(value);
    return seed;
}
