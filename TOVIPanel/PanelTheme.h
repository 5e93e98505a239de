#pragma once

#include "TOVIPanel/ThemeColor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

class ConfigValue;

// The look of the candidate panel, read from the RIME frontend configuration:
// the "style" map, its "tovi" map (whose layout values win) and the chosen
// colour scheme under "preset_color_schemes". Reading never fails: whatever is
// missing, mistyped or out of range takes its default or is clamped.
struct PanelTheme {
    // How candidates follow each other: "linear" (on a line) or "stacked" (a row each).
    class Layout {
    public:
        enum Value { linear, stacked };

        constexpr Layout(Value value) : value_(value) {}

        // Exactly "linear" or "stacked"; nothing for any other text.
        static std::optional<Layout> fromRawValue(std::string_view rawValue);
        std::string rawValue() const;

        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Layout a, Layout b) { return a.value_ == b.value_; }

    private:
        Value value_;
    };

    enum class HighlightShape { filled, inset };

    struct Range {
        double lowerBound;
        double upperBound;
    };

    // The sizes any font of the panel may have.
    static constexpr Range fontPointRange{8, 40};

    std::string schemeName;
    std::string displayName;
    Layout layout = Layout::linear;
    bool vertical;
    bool inlinePreedit;
    bool inlineCandidate;
    bool translucency;
    double alpha;
    double cornerRadius;
    double hilitedCornerRadius;
    double configuredHilitedCornerRadius;  // before the floor of 5
    double borderHeight;
    double borderWidth;
    double lineSpacing;
    double spacing;
    double baseOffset;
    double maxWidth;  // 0: no limit
    std::string fontFace;
    double fontPoint;
    std::string labelFontFace;
    double labelFontPoint;
    std::string commentFontFace;
    double commentFontPoint;
    std::string candidateFormat;
    ThemeColor backColor;
    ThemeColor borderColor;
    ThemeColor preeditBackColor;
    ThemeColor textColor;
    ThemeColor hilitedTextColor;
    ThemeColor hilitedBackColor;
    ThemeColor candidateTextColor;
    ThemeColor commentTextColor;
    ThemeColor labelColor;
    ThemeColor hilitedCandidateBackColor;
    ThemeColor hilitedCandidateTextColor;
    ThemeColor hilitedCommentTextColor;
    ThemeColor hilitedCandidateLabelColor;

    // The theme of a frontend configuration map in light or dark appearance;
    // `schemeOverride` takes the place of the configured colour scheme.
    PanelTheme(const ConfigValue& frontend, bool dark, std::optional<std::string> schemeOverride = std::nullopt);

    // The theme of an empty configuration in light appearance.
    static const PanelTheme& fallback();

    // (id, name) of every colour scheme, in stored order.
    static std::vector<std::pair<std::string, std::string>> schemeNames(const ConfigValue& frontend);

    // The background as the panel paints it: translucency and alpha applied.
    ThemeColor effectiveBackColor() const;
    // Whether the background contrasts more with white than with black.
    bool hasDarkBackground() const;
    HighlightShape highlightShape() const;
    double insetHighlightRadius(double gap, double panelRadius) const;
    // The lower text contrast of plain and highlighted candidates, over mid grey.
    double minimumTextContrast() const;

    bool operator==(const PanelTheme&) const = default;
};

} // namespace tovi

template <>
struct std::hash<tovi::PanelTheme> {
    std::size_t operator()(const tovi::PanelTheme& theme) const;
};
