/*
 * Asks the provider for three rewrites of a trimmed selection and turns its JSON reply into
 * labelled variants. polish rules out blank and overlong text before it spends a request, while
 * parse works on the reply alone. The trimmed selection goes along to parse so that rewrites equal
 * to it drop out.
 */
#include "TOVIAI/TextPolisher.h"

#include "TOVIAI/AIError.h"
#include "TOVIAI/JSONExtractor.h"
#include "TOVIAI/TextVariants.h"

#include "TOVICore/Support/Unicode.h"

namespace tovi {

namespace {

constexpr std::string_view instructions =
    "你是中文写作助手。用户会给你一段他自己选中的文字，请给出三个改写版本，保持原意和语言（中文仍用中文，英文仍用英文），\n"
    "不要添加原文没有的事实，不要解释。严格只输出 JSON：\n"
    "{\"polished\":\"更通顺自然、修正错别字和标点\",\"formal\":\"更正式书面\",\"concise\":\"更简洁\"}";

} // namespace

std::vector<TextPolisher::Variant> TextPolisher::polish(std::string_view text) const {
    const std::string trimmed(trimmingWhitespace(text));
    if (trimmed.empty()) return {};
    if (utf16Length(trimmed) > maxLength)
        throw AIError::unavailable("选中的文字超过 " + std::to_string(maxLength) + " 字");
    return parse(provider->complete(std::string(instructions), trimmed), trimmed);
}

std::vector<TextPolisher::Variant> TextPolisher::parse(std::string_view reply, std::string_view original) {
    const auto candidate = JSONExtractor::firstJSON(reply);
    auto variants = candidate ? labelledVariants(*candidate, original,
                                                 {{"polished", "润色"}, {"formal", "正式"}, {"concise", "简洁"}})
                              : std::nullopt;
    // An object whose rewrites are all empty or repeated passes as an empty list; only a missing
    // or unreadable object throws.
    if (!variants) throw unreadableReply(reply);
    return std::move(*variants);
}

} // namespace tovi
