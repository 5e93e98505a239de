#pragma once

#include "TOVIAI/AIProvider.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// Three rewrites of a selected text (smoother, more formal, more concise) for
// the user to pick from.
class TextPolisher {
public:
    // One labelled result.
    struct Variant {
        std::string label;
        std::string text;
        bool operator==(const Variant&) const = default;
    };

    // The longest selection, in UTF-16 code units.
    static constexpr size_t maxLength = 2000;

    explicit TextPolisher(std::shared_ptr<const AIProvider> provider) : provider(std::move(provider)) {}

    std::shared_ptr<const AIProvider> provider;

    // Nothing to do for a blank selection; a longer one than maxLength fails
    // with AIError::unavailable before the provider is asked.
    std::vector<Variant> polish(std::string_view text) const;
    // The non-empty rewrites that differ from the selection and from each
    // other; AIError::badResponse when the reply holds no JSON object.
    static std::vector<Variant> parse(std::string_view reply, std::string_view original);
};

} // namespace tovi
