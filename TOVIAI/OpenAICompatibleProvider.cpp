#include "TOVIAI/OpenAICompatibleProvider.h"

#include "TOVIAI/AIError.h"

#include "TOVIAI/JSONExtractor.h"

#include "TOVICore/Support/Base64.h"
#include "TOVICore/Support/JSONPicker.h"
#include "TOVICore/Support/Unicode.h"

#include <algorithm>
#include <arpa/inet.h>
#include <curl/curl.h>

namespace tovi {

using json = nlohmann::json;

namespace {

constexpr std::string_view notChatCompletions = "接口返回的不是 chat/completions 格式";
constexpr std::string_view emptyReply = "接口的回复是空的，没有任何内容";

bool isLoopbackHost(const std::string& host) {
    if (lowercasedASCII(host) == "localhost") return true;
    in_addr ipv4{};
    if (inet_pton(AF_INET, host.c_str(), &ipv4) == 1) return (ntohl(ipv4.s_addr) >> 24) == 127;
    in6_addr ipv6{};
    if (host.size() > 2 && host.front() == '[' && host.back() == ']' &&
        inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &ipv6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&ipv6);
    return false;
}

std::string firstCharacters(std::string_view text, size_t count) { return std::string(prefixOfGraphemes(text, count)); }

// Where a redirect pointed: the host of its Location, resolved against the
// request's address.
std::string redirectTarget(const HTTPResponse& response, const Url& requested) {
    const auto location = response.header("Location");
    if (!location || location->empty()) return "未知地址";
    auto target = Url::parse(*location);
    if (!target && location->starts_with("//")) target = Url::parse(requested.scheme() + ":" + *location);
    if (!target) return requested.host().value_or(*location);  // a path on the same host
    return target->host().value_or(*location);
}

// The key's bytes as hexadecimal digits, in lower or upper case.
std::string hexDigits(std::string_view key, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : key) hex += {digits[byte >> 4], digits[byte & 0xF]};
    return hex;
}

// The key as a service may echo it in text: as sent, escaped in a JSON string
// (every character not ASCII as \u escapes, "/" as "\/"), percent-encoded, and
// as hexadecimal digits.
std::vector<std::string> writtenForms(std::string_view key) {
    std::vector<std::string> forms{std::string(key)};
    const auto add = [&forms](std::string form) {
        if (!form.empty() && std::ranges::find(forms, form) == forms.end()) forms.push_back(std::move(form));
    };
    const json text = std::string(key);
    for (const bool ascii : {false, true}) {
        const std::string quoted = text.dump(-1, ' ', ascii, json::error_handler_t::replace);
        const std::string escaped = quoted.substr(1, quoted.size() - 2);
        std::string slashed;
        for (const char c : escaped) slashed += c == '/' ? std::string("\\/") : std::string(1, c);
        add(escaped);
        add(slashed);
    }
    for (std::string& form : Url::percentEncodedForms(key)) add(std::move(form));
    for (const bool upper : {false, true}) add(hexDigits(key, upper));
    // Longest first, so that a form holding another is replaced whole.
    std::ranges::stable_sort(forms, std::ranges::greater(), &std::string::size);
    return forms;
}

// The base64 characters that only the key's own bits decide when the key
// ends text encoded in base64 and starts `offset` bytes into a group of three:
// the key alone (offset 0), or after a user name and a colon, as Basic
// authorisation carries it ("user:key"). The standard and the URL-safe alphabet.
std::vector<std::string> base64Cores(std::string_view key) {
    // Shorter runs would mask unrelated text.
    constexpr size_t shortest = 8;
    std::vector<std::string> cores;
    for (size_t offset = 0; offset < 3; ++offset) {
        const std::string encoded = base64Encoded(std::string(offset, '\0') + std::string(key));
        const size_t first = (8 * offset + 5) / 6;
        const size_t end = 8 * (offset + key.size()) / 6;
        if (end < first + shortest) continue;
        std::string core = encoded.substr(first, end - first);
        std::string urlSafe = core;
        std::ranges::replace(urlSafe, '+', '-');
        std::ranges::replace(urlSafe, '/', '_');
        cores.push_back(std::move(core));
        if (urlSafe != cores.back()) cores.push_back(std::move(urlSafe));
    }
    return cores;
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '-' || c == '_';
}

// The text with the key replaced by the redaction mark wherever it stands in
// one of the forms a service is likely to echo: as sent, JSON-escaped,
// percent-encoded, hexadecimal, or inside a base64 run (of the key, or of "user:key"),
// which is masked whole with its padding.
std::string withoutKey(std::string text, std::string_view key) {
    if (key.empty()) return text;
    const std::string_view mark = OpenAICompatibleProvider::redactedKey;
    for (const std::string& form : writtenForms(key))
        for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + mark.size()))
            text.replace(at, form.size(), mark);
    for (const std::string& core : base64Cores(key)) {
        for (size_t at = text.find(core); at != std::string::npos; at = text.find(core, at + mark.size())) {
            size_t start = at;
            while (start > 0 && isBase64Character(text[start - 1])) --start;
            size_t end = at + core.size();
            while (end < text.size() && isBase64Character(text[end])) ++end;
            while (end < text.size() && text[end] == '=') ++end;
            text.replace(start, end - start, mark);
            at = start;
        }
    }
    return text;
}

// What is used of a chat/completions reply: the content of the first choice's
// message and the model's name, when they are strings. Nothing else is built.
class ChatReply final : public JSONPicker {
public:
    std::optional<std::string> content;
    std::optional<std::string> model;

private:
    Choice choose(const Path& path, Kind kind) override {
        static const Path contentPath{"choices", size_t{0}, "message", "content"};
        static const Path modelPath{"model"};
        if (path.size() < contentPath.size() && std::equal(path.begin(), path.end(), contentPath.begin()))
            return Choice::enter;
        if (kind == Kind::string && (path == contentPath || path == modelPath)) return Choice::build;
        return Choice::skip;
    }
    void take(const Path& path, json value) override {
        (path.size() == 1 ? model : content) = std::move(value.get_ref<std::string&>());
    }
};

} // namespace

OpenAICompatibleProvider::OpenAICompatibleProvider(Url baseURL, std::string model, const std::string& keychainAccount,
                                                   std::optional<CredentialStore> credentials, Session session,
                                                   std::string extraFieldsJSON)
    : baseURL(std::move(baseURL)),
      model(std::move(model)),
      credentials_(credentials ? std::move(*credentials) : CredentialStore(keychainAccount, CredentialStore::defaultURL())),
      session_(std::move(session)),
      extraFieldsJSON_(std::move(extraFieldsJSON)) {}

std::string OpenAICompatibleProvider::displayName() const { return "OpenAI 兼容接口（" + model + "）"; }

AIAvailability OpenAICompatibleProvider::availability() const {
    const auto key = credentials_.read();
    if (!key) return AIAvailability::unavailable("尚未配置 API Key");
    if (!CredentialStore::isUsableKey(*key)) return AIAvailability::unavailable(std::string(CredentialStore::unusableKeyDescription));
    return AIAvailability::available();
}

std::string OpenAICompatibleProvider::complete(const std::string& instructions, const std::string& prompt) const {
    const json messages = json::array({
        {{"role", "system"}, {"content", instructions}},
        {{"role", "user"}, {"content", prompt}},
    });
    return send(messages, 0.2, std::nullopt, std::chrono::seconds(45)).content;
}

OpenAICompatibleProvider::Verification OpenAICompatibleProvider::verify() const {
    const auto start = std::chrono::steady_clock::now();
    const json messages = json::array({{{"role", "user"}, {"content", "只回复两个字母：OK"}}});
    const Reply reply = send(messages, 0, 16, std::chrono::seconds(25));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {reply.model.value_or(model), elapsed.count(), firstCharacters(trimmingWhitespace(reply.content), 40)};
}

OpenAICompatibleProvider::Reply OpenAICompatibleProvider::send(const json& messages, double temperature,
                                                               std::optional<int> maxTokens,
                                                               std::chrono::seconds timeout) const {
    const auto key = credentials_.read();
    if (!key) throw AIError::missingAPIKey();
    if (!CredentialStore::isUsableKey(*key)) throw AIError::unavailable(std::string(CredentialStore::unusableKeyDescription));
    if (const auto refusal = endpointRefusal(baseURL)) throw AIError::unavailable(*refusal);

    json body = {{"model", model}, {"temperature", temperature}, {"messages", messages}};
    if (maxTokens) body["max_tokens"] = *maxTokens;
    for (auto& [name, value] : extraFields(extraFieldsJSON_))
        if (!reservedKeys.contains(name)) body[name] = std::move(value);

    HTTPRequest request(baseURL.appendingPathSegment("chat/completions"));
    request.method = "POST";
    request.timeout = timeout;
    request.maxBodyBytes = maxReplyBytes;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *key}};
    request.body = body.dump();

    HTTPGuards guards;
    guards.totalTimeout = timeout;
    guards.followRedirects = false;  // a redirect would carry the user's text elsewhere
    guards.cancellation = cancellation;
    HTTPDataResult result;
    try {
        result = session_(request, guards);
    } catch (const HTTPError& error) {
        if (error.kind() == HTTPError::Kind::tooLarge) throw AIError::badResponse("回复超过 8 MiB，已停止接收");
        throw AIError::unavailable(explain(error, baseURL.host().value_or(baseURL.absoluteString())));
    }
    // A service may echo the request: nothing taken from the reply keeps the key.
    result.body = withoutKey(std::move(result.body), *key);
    const int status = result.response.status;
    if (status >= 300 && status <= 399)
        throw AIError::unavailable("接口要求转到 " + withoutKey(redirectTarget(result.response, request.url), *key) +
                                   "（HTTP " + std::to_string(status) +
                                   "），为保护发送的内容没有跟随；请直接填写最终的接口地址");
    if (status < 200 || status > 299)
        throw AIError::http(status, explain(status, repairedUTF8(std::string_view(result.body).substr(0, 400))));

    ChatReply reply;
    try {
        reply.read(result.body, JSONExtractor::maxDepth, cancellation.get());
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        if (trimmingWhitespace(result.body).empty()) throw AIError::badResponse(std::string(emptyReply));
        // The start is enough for the 120 characters shown.
        throw unreadableReply(repairedUTF8(std::string_view(result.body).substr(0, 4096)));
    }
    if (!reply.content) throw AIError::badResponse(std::string(notChatCompletions));
    if (reply.model) reply.model = withoutKey(std::move(*reply.model), *key);
    // Escaped in the JSON text, the key may have passed the first redaction.
    return {withoutKey(std::move(*reply.content), *key), std::move(reply.model)};
}

std::map<std::string, json> OpenAICompatibleProvider::extraFields(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespace(text);
    if (trimmed.empty()) return {};
    const json object = json::parse(trimmed, nullptr, false);
    if (!object.is_object()) return {};
    return object.get<std::map<std::string, json>>();
}

std::string OpenAICompatibleProvider::explain(int status, std::string_view body) {
    const std::string_view trimmed = trimmingWhitespace(body);
    switch (status) {
    case 401:
    case 403:
        return "API Key 无效或没有权限";
    case 404:
        return "接口地址或模型名不对（地址应以 /v1 结尾，不含 /chat/completions）";
    case 408:
    case 504:
    case 522:
    case 524:
        return "服务端超时：接口在限定时间内没有响应，稍后再试或换一个模型";
    case 429:
        return "请求过于频繁或额度不足";
    default:
        break;
    }
    if (status >= 500 && status <= 599)
        return trimmed.empty() ? "服务端出错" : "服务端出错：" + firstCharacters(trimmed, 80);
    return trimmed.empty() ? "请求被拒绝" : firstCharacters(trimmed, 120);
}

std::string OpenAICompatibleProvider::explain(const HTTPError& error, const std::string& host) {
    switch (error.code()) {
    case CURLE_OPERATION_TIMEDOUT:
        if (error.responseBegan()) return host + " 的回复在限定时间内没有传完，已停止接收";
        return "连接 " + host + " 超时";
    case CURLE_PARTIAL_FILE:
        return "与 " + host + " 的连接在回复传完之前断开了，回复不完整";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "找不到主机 " + host + "，检查接口地址";
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return "无法连接 " + host + "，检查网络";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return "与 " + host + " 的安全连接失败";
    case CURLE_ABORTED_BY_CALLBACK:
        return "已取消";
    default:
        return "网络错误（" + std::to_string(error.code()) + "）";
    }
}

std::optional<std::string> OpenAICompatibleProvider::endpointRefusal(const Url& baseURL) {
    const std::string scheme = lowercasedASCII(baseURL.scheme());
    if (scheme == "https") return std::nullopt;
    if (scheme != "http") return "接口地址不是有效的网址";
    if (baseURL.host() && isLoopbackHost(*baseURL.host())) return std::nullopt;
    return "为保护 API Key，非本机地址必须使用 https";
}

} // namespace tovi
