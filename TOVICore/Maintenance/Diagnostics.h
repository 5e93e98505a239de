#pragma once

#include "TOVICore/Support/DateFormats.h"
#include "TOVICore/Support/OperatingSystem.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// The privacy-filtered diagnostics archive a user attaches to a problem
// report: system facts, a filtered copy of the update state and the redacted
// tails of the recent logs. It names configuration files and their sizes but
// never carries their text, never reads statistics, phrases, user dictionaries
// or input history, tells only whether an API key and a base URL are set, reads
// nothing through a symbolic link and no file over 1 MiB.
class Diagnostics {
public:
    static constexpr const char* disclosure =
        "包含版本、安装状态、配置文件名与大小、更新状态及脱敏日志；不包含输入内容、词频、常用语、统计、配置原文或密钥。";
    static constexpr const char* mask = "[已脱敏]";

    TOVIPaths paths;
    std::optional<std::string> librimeVersion;
    std::vector<std::filesystem::path> appURLs;  // the input method's bundle, per user and system-wide
    std::filesystem::path settingsURL;
    std::filesystem::path credentialsURL;  // TOVI_CREDENTIALS_FILE, else the user's credentials file

    // Without a settings application's bundle it is looked up from the running
    // program's bundle.
    explicit Diagnostics(TOVIPaths paths, std::optional<std::string> librimeVersion = std::nullopt,
                         std::optional<std::filesystem::path> settingsURL = std::nullopt);

    // "TOVI-diagnostics-" + the local date "yyyy-MM-dd" + ".zip".
    static std::string filename(Date date);
    static std::filesystem::path locateSettings(const std::filesystem::path& current,
                                                const std::vector<std::filesystem::path>& inputMethodApps);

    // Writes the archive (mode 0600) to the destination, replacing a file there
    // only once the new one is complete. Throws on any failure.
    void exportTo(const std::filesystem::path& destination) const;

    // The text with sensitive lines, API keys, bearer tokens and the paths of
    // web addresses masked.
    static std::string redact(std::string_view text);
    // The logs to excerpt, as (kind, file), in report order; at most eight.
    static std::vector<std::pair<std::string, std::filesystem::path>> recentLogs(
        const std::vector<std::filesystem::path>& files);
    // The processor as the report names it.
    static std::string architecture(const std::string& machine = OperatingSystem::machine());

    // The report's careful reads.
    // No symbolic link on the way, "/var" and "/tmp" excepted.
    static bool isSafePath(const std::filesystem::path& path);
    // The bytes of a regular file of at most 1 MiB on a safe path.
    static std::optional<std::string> regularData(const std::filesystem::path& file);
    // The regular files (no links) directly in a folder on a safe path, by name.
    static std::vector<std::filesystem::path> safeFiles(const std::filesystem::path& folder);
    // The last 500 complete lines of at most the last 1 MiB, each ending in LF.
    static std::string tailLines(const std::filesystem::path& file);

private:
    void writeReport(const std::filesystem::path& folder) const;
    static nlohmann::json bundleInfo(const std::filesystem::path& bundle);
    // Redacts every text of the value and writes it pretty-printed, "/" as is.
    static void writeJSON(const nlohmann::json& value, const std::filesystem::path& file);
};

} // namespace tovi
