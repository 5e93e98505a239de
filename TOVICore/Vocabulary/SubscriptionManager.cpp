/*
 * Builds the subscription errors with their user-facing texts, and reads and writes the JSON list
 * of followed vocabularies. The list is read from disk again on each call, so the manager caches
 * no copy of it. Reading is lenient and gives an empty list for text that won't decode, while
 * saving first asks whether the existing file is readable and refuses to replace one that isn't.
 * Ids must pass a character check before they become file names.
 */
#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Support/JSONEncoding.h"
#include "TOVICore/Support/Unicode.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovi {

namespace fs = std::filesystem;

SubscriptionError::SubscriptionError(Kind kind, std::optional<int> number, std::string description)
    : Error(std::move(description)), kind_(kind), number_(number) {}

SubscriptionError SubscriptionError::http(int status) {
    return {Kind::http, status, "下载失败（HTTP " + std::to_string(status) + "）"};
}

SubscriptionError SubscriptionError::limitReached(int limit) {
    return {Kind::limitReached, limit, "最多订阅 " + std::to_string(limit) + " 个词库，请先移除不再使用的订阅"};
}

SubscriptionError SubscriptionError::invalidURL() {
    return {Kind::invalidURL, std::nullopt, "请输入 http(s) 开头的词库地址"};
}

SubscriptionError SubscriptionError::spacesInURL(const std::string& encoded) {
    return {Kind::invalidURL, std::nullopt, "地址里的空格要写成 %20，例如 " + encoded};
}

SubscriptionError SubscriptionError::tooLarge() { return {Kind::tooLarge, std::nullopt, "词库文件超过 20 MB 上限"}; }

SubscriptionError SubscriptionError::empty() {
    return {Kind::empty, std::nullopt, "没有解析到词条（支持 RIME dict.yaml、词条<Tab>编码 或 每行一个词）"};
}

SubscriptionError SubscriptionError::checksum() {
    return {Kind::checksum, std::nullopt, "下载的文件与词库目录登记的 SHA-256 不一致，未使用"};
}

SubscriptionError SubscriptionError::unreadableList(const fs::path& file) {
    return {Kind::unreadableList, std::nullopt, "订阅列表 " + file.string() + " 无法读取，已保持原样；请修正或移走该文件"};
}

SubscriptionError SubscriptionError::insecureRedirect(std::string_view what, const std::string& address) {
    return {Kind::insecureRedirect, std::nullopt,
            std::string(what) + "被重定向到不加密的地址 " + address + "，已拒绝；请改用 https 地址"};
}

SubscriptionError SubscriptionError::network(const std::string& detail) {
    return {Kind::network, std::nullopt, "下载失败：网络连接出错（" + detail + "）。请检查网络连接，然后再试一次"};
}

SubscriptionError SubscriptionError::notAFile(const fs::path& path) {
    return {Kind::notAFile, std::nullopt,
            "「" + path.string() + "」不是普通文件（可能是文件夹、设备或管道），不能作为词库；请换成一个文本文件"};
}

// Within the initialisers the plain names mean the parameters, so an empty `fetch` argument is
// tested before it is moved, and liveFetch takes its place.
SubscriptionManager::SubscriptionManager(TOVIPaths paths, Fetch fetch)
    : paths(std::move(paths)),
      fetch(fetch ? std::move(fetch) : Fetch(&SubscriptionManager::liveFetch)),
      fetchCommitDate(&SubscriptionManager::githubCommitDate) {}

namespace {

// All or nothing: a syntax error or a single element of the wrong shape gives nothing, not a
// shortened list.
std::optional<std::vector<VocabularySubscription>> decodedList(const std::string& text) {
    try {
        return nlohmann::json::parse(text).get<std::vector<VocabularySubscription>>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<VocabularySubscription> SubscriptionManager::subscriptions() const {
    const auto text = readFileIfPresent(listURL());
    if (!text) return {};
    return decodedList(*text).value_or(std::vector<VocabularySubscription>{});
}

// A missing file is not unreadable, which lets the first save create the list. One that exists but
// yields no text counts as unreadable, just like one that doesn't decode.
bool SubscriptionManager::hasUnreadableList() const {
    if (!itemExists(listURL())) return false;
    const auto text = readFileIfPresent(listURL());
    return !text || !decodedList(*text);
}

void SubscriptionManager::save(const std::vector<VocabularySubscription>& list) const {
    // Saving over a list that reads as empty would drop every subscription it holds.
    if (hasUnreadableList()) throw SubscriptionError::unreadableList(listURL());
    const std::string text = encodeJSON(nlohmann::json(list));
    // Every text is checked where it comes in; a list that isn't valid JSON
    // could never be read again.
    if (!isValidUTF8(text)) throw Error("订阅列表含有非 UTF-8 文本，未保存");
    fs::create_directories(paths.toviDir());
    writeFileAtomically(listURL(), text);
}

namespace {

// What adding can make an id from: lower-case letters and digits of any script.
// Anything else (a "/", "..", a dot, a control character) never reaches a path.
bool isSubscriptionID(std::string_view id) {
    if (id.empty()) return false;
    const auto length = static_cast<int32_t>(id.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves `i` past the whole character and gives a negative value for malformed
        // UTF-8. The u_tolower test below rejects upper case: "ab1" and "词库1" pass, "Ab1" fails at
        // the "A" and "a.b" at the dot.
        U8_NEXT(id.data(), i, length, c);
        if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) == 0 || u_tolower(c) != c) return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> SubscriptionManager::cacheURL(std::string_view id) const {
    // The id may come from a hand-edited list, so it is checked before it is joined to the folder.
    // For a refused id, update goes on without a file and applyResponse then fails.
    if (!isSubscriptionID(id)) return std::nullopt;
    return subscriptionsDir() / (std::string(id) + ".txt");
}

} // namespace tovi
