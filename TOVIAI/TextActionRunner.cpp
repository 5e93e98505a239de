/*
 * Sends the trimmed selection to the provider with instructions chosen by the action's kind and
 * turns the reply into labelled variants. Polishing is handed whole to TextPolisher, translation
 * looks for a JSON object before falling back to plain text, and a custom action takes plain text
 * only. Blank or overlong input ends before any request. Replies are compared with the same
 * trimmed text that was sent, so an echo is recognised.
 */
#include "TOVIAI/TextActionRunner.h"

#include "TOVIAI/AIError.h"
#include "TOVIAI/JSONExtractor.h"
#include "TOVIAI/TextVariants.h"

#include "TOVICore/Support/Unicode.h"

namespace tovi {

namespace {

// The two key names must match those parseTranslation looks up.
constexpr std::string_view translationInstructions =
    "你是翻译助手。判断用户文字的主要语言：如果是中文，译成自然地道的英文；否则译成简体中文。\n"
    "不要解释，不要添加原文没有的内容。严格只输出 JSON：{\"translation\":\"最自然的译文\",\"alternative\":\"另一种说法\"}";

constexpr std::string_view customSuffix = "\n\n只输出处理后的文字本身，不要解释，不要加引号或代码块。";

constexpr std::string_view fence = "```";

// The text inside a code fence: without the opening line (with any language
// tag) and without a closing fence line.
std::string unfenced(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The loop adds a line before it tests for the end, so there is always one to erase. A fenced
    // "hi" on three lines loses the first here and the last below.
    lines.erase(lines.begin());
    if (!lines.empty() && trimmingSpacesAndTabs(lines.back()).starts_with(fence)) lines.pop_back();
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return std::string(trimmingWhitespace(joined));
}

// The text without its first and last character when they are the two marks.
std::string unquoted(std::string text, std::string_view open, std::string_view close) {
    // The ends are byte offsets: “好” has 3, 6 and 9, so the last mark starts at 6 and the 3 bytes
    // from offset 3 remain.
    const auto ends = graphemeEnds(text);
    // A lone mark would count as both opening and closing, and the index of the second-last end
    // needs two entries.
    if (ends.size() < 2) return text;
    const std::string_view first = std::string_view(text).substr(0, ends.front());
    const std::string_view last = std::string_view(text).substr(ends[ends.size() - 2]);
    if (first != open || last != close) return text;
    return text.substr(ends.front(), ends[ends.size() - 2] - ends.front());
}

} // namespace

std::vector<TextPolisher::Variant> TextActionRunner::run(const TextAction& action, std::string_view text) const {
    const std::string trimmed(trimmingWhitespace(text));
    if (trimmed.empty()) return {};
    if (utf16Length(trimmed) > TextPolisher::maxLength)
        throw AIError::unavailable("文字超过 " + std::to_string(TextPolisher::maxLength) + " 字");
    switch (action.kind()) {
    case TextAction::Kind::polish:
        return TextPolisher(provider).polish(trimmed);
    case TextAction::Kind::translate:
        return parseTranslation(provider->complete(std::string(translationInstructions), trimmed), trimmed);
    case TextAction::Kind::custom:
        break;
    }
    const std::string instructions = std::string(trimmingWhitespace(action.prompt())) + std::string(customSuffix);
    std::string result = unwrap(provider->complete(instructions, trimmed));
    // An unchanged selection offers nothing to pick, so it gives an empty list, where
    // parseTranslation throws.
    if (result.empty() || result == trimmed) return {};
    return {{action.name(), std::move(result)}};
}

std::string TextActionRunner::unwrap(std::string_view reply) {
    std::string text(trimmingWhitespace(reply));
    if (text.starts_with(fence)) text = unfenced(text);
    text = unquoted(std::move(text), "\"", "\"");
    text = unquoted(std::move(text), "“", "”");
    return unquoted(std::move(text), "「", "」");
}

std::vector<TextPolisher::Variant> TextActionRunner::parseTranslation(std::string_view reply,
                                                                      std::string_view original) {
    // An object with no usable text still gives an engaged but empty list, which is returned
    // without trying the plain reply.
    if (const auto candidate = JSONExtractor::firstJSON(reply))
        if (auto variants = labelledVariants(*candidate, original, {{"translation", "译文"}, {"alternative", "另一种"}}))
            return std::move(*variants);
    std::string plain = unwrap(reply);
    if (plain.empty() || plain == original) throw unreadableReply(reply);
    return {{"译文", std::move(plain)}};
}

} // namespace tovi
