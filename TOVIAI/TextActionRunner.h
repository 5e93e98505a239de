#pragma once

#include "TOVIAI/AIProvider.h"
#include "TOVIAI/TextAction.h"
#include "TOVIAI/TextPolisher.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Runs a text action on a selected text and returns the labelled variants to
// pick from.
class TextActionRunner {
public:
    explicit TextActionRunner(std::shared_ptr<const AIProvider> provider) : provider(std::move(provider)) {}

    std::shared_ptr<const AIProvider> provider;

    // Nothing to do for a blank selection; one longer than
    // TextPolisher::maxLength UTF-16 code units fails with
    // AIError::unavailable before the provider is asked, for every action.
    std::vector<TextPolisher::Variant> run(const TextAction& action, std::string_view text) const;

    // The reply without a code fence around it and without one pair each of
    // wrapping "…", “…” and 「…」 quotes, tried in that order.
    static std::string unwrap(std::string_view reply);
    // The translation and an alternative from a reply object, or else the
    // unwrapped plain reply when it is not the selection itself;
    // AIError::badResponse when neither gives anything.
    static std::vector<TextPolisher::Variant> parseTranslation(std::string_view reply, std::string_view original);
};

} // namespace tovi
