/*
 * Turns the lists of unreadable dictionaries and snapshots into one message, built at
 * construction, and keeps the lists beside it for callers.
 */
#include "TOVICore/Maintenance/UserDictionaryError.h"

#include "TOVICore/Support/BaseDirectories.h"

namespace tovi {

namespace fs = std::filesystem;

namespace {

// The separator is a char pointer, so the callback has to return a string object for the + to
// work; a and b give "a、b".
template <typename Items, typename Text>
std::string joined(const Items& items, Text text) {
    std::string list;
    for (const auto& item : items) list += (list.empty() ? "" : "、") + text(item);
    return list;
}

std::string describe(const fs::path& userDataDir, const std::vector<std::string>& dictionaries,
                     const std::vector<fs::path>& snapshots, const fs::path& logDir) {
    const auto place = [](const fs::path& path) { return BaseDirectories::abbreviatingHome(path); };
    std::string text = "同步没有完成：";
    if (!dictionaries.empty())
        text += "RIME 读不了用户词典 " + joined(dictionaries, [](const std::string& name) { return name; }) +
                "，没有写出它的快照。它可能已损坏：请退出输入法，把它移出 " + place(userDataDir) +
                "（RIME 会新建一个空的用户词典），再重试。";
    if (!snapshots.empty())
        text += "RIME 读不了快照 " + joined(snapshots, place) + "：请把它移出同步文件夹后重试。";
    // The two sentences above can both appear; this one still gives a cause when neither list has
    // an entry.
    if (dictionaries.empty() && snapshots.empty())
        text += "RIME 读不了某个用户词典或快照。";
    return text + "详情见 " + place(logDir) + " 里 librime 的日志。";
}

} // namespace

// The base is initialized before the members, so the message is built from both lists before they
// are moved from.
UserDictionaryError::UserDictionaryError(const fs::path& userDataDir, std::vector<std::string> dictionaries,
                                         std::vector<fs::path> snapshots, const fs::path& logDir)
    : Error(describe(userDataDir, dictionaries, snapshots, logDir)), dictionaries_(std::move(dictionaries)),
      snapshots_(std::move(snapshots)) {}

} // namespace tovi
