/*
 * A plain record of folders, names and a log level, comparable as a whole, so that two setups can
 * be told apart with one test.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovi {

// What the program tells librime about itself and its folders.
struct RimeTraits {
    std::filesystem::path sharedDataDir;
    std::filesystem::path userDataDir;
    // An unset optional folder is a different value from an empty path, also when records are
    // compared.
    std::optional<std::filesystem::path> logDir;
    std::optional<std::filesystem::path> stagingDir;
    std::optional<std::filesystem::path> prebuiltDataDir;
    std::string appName;
    std::string distributionName;
    std::string distributionCodeName;
    std::string distributionVersion;
    std::int32_t minLogLevel = 0;

    bool operator==(const RimeTraits&) const = default;
};

} // namespace tovi
