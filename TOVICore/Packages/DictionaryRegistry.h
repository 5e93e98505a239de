#pragma once

#include "TOVICore/Packages/DictionaryPackage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// The list of installable packages, in catalogue order.
struct DictionaryRegistry {
    int64_t version = 0;
    std::optional<std::string> updated;
    std::vector<DictionaryPackage> packages;

    // The registry of the core's resource bundle, read once per process; empty
    // when the resource is missing or any part of it can't be decoded.
    static const DictionaryRegistry& bundled();

    // Throws when the text is not a complete, well-typed registry.
    static DictionaryRegistry decode(std::string_view json);
    // The registry in a file; empty on any failure.
    static DictionaryRegistry load(const std::filesystem::path& file);

    // The first package with exactly this id.
    std::optional<DictionaryPackage> package(std::string_view id) const;

    bool operator==(const DictionaryRegistry&) const = default;
};

} // namespace tovi
