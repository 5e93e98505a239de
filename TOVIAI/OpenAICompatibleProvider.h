#pragma once

#include "TOVIAI/AIProvider.h"
#include "TOVIAI/CredentialStore.h"

#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/HTTPGuards.h"
#include "TOVICore/Support/Url.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tovi {

// A provider speaking the OpenAI chat-completions protocol at a base URL the
// user chooses ("https://host/v1"). The API key is read from the credential
// store for every request, so a newly saved key is used at once; it is sent
// only over https, or plain http to this machine's loopback address. A request
// follows no redirect, reads at most maxReplyBytes of reply and ends within
// its operation's time-out, however the service behaves. Whatever it takes
// from a reply (content, model name, the texts of its errors) has the key
// replaced by redactedKey first, since a service may echo the request.
class OpenAICompatibleProvider : public AIProvider {
public:
    using Session = std::function<HTTPDataResult(const HTTPRequest&, const HTTPGuards&)>;

    // The result of the connection test.
    struct Verification {
        std::string model;     // the model that answered
        double seconds = 0;    // elapsed time of the whole test
        std::string reply;     // the start of the answer
        bool operator==(const Verification&) const = default;
    };

    // Body keys the extra fields can never set.
    inline static const std::set<std::string> reservedKeys{"model", "messages", "stream"};
    // The most a reply body may hold, after decompression.
    static constexpr uint64_t maxReplyBytes = 8u << 20;
    // What stands for the API key in any text taken from a reply.
    static constexpr std::string_view redactedKey = "[已脱敏]";

    // Without a credential store the provider reads the account
    // `keychainAccount` of the file at CredentialStore::defaultURL(); with one,
    // `keychainAccount` is ignored. `extraFieldsJSON` is a JSON object whose
    // members join every request body (see extraFields).
    OpenAICompatibleProvider(Url baseURL, std::string model, const std::string& keychainAccount,
                             std::optional<CredentialStore> credentials = std::nullopt,
                             Session session = guardedData, std::string extraFieldsJSON = "");

    Url baseURL;
    std::string model;

    const CredentialStore& credentials() const { return credentials_; }
    const std::string& extraFieldsJSON() const { return extraFieldsJSON_; }

    std::string id() const override { return "openai-compatible"; }
    // "OpenAI 兼容接口（" + model + "）".
    std::string displayName() const override;
    // Available when a usable key is stored; never touches the network.
    AIAvailability availability() const override;
    // A system and a user message at temperature 0.2, no token limit, 45 s
    // time-out for the whole request; the reply's content untrimmed.
    std::string complete(const std::string& instructions, const std::string& prompt) const override;
    // Asks for "OK" (temperature 0, at most 16 tokens, 25 s time-out) and
    // measures the round trip.
    Verification verify() const;

    // The members of a JSON object text; nothing for an empty text, a parse
    // error or another kind of value.
    static std::map<std::string, nlohmann::json> extraFields(std::string_view json);
    // The user's text for an unsuccessful status with the start of the body.
    static std::string explain(int status, std::string_view body);
    // The user's text for a request that did not complete; `host` names the service.
    static std::string explain(const HTTPError& error, const std::string& host);
    // Why the API key must not be sent to this base URL, or nothing when it may:
    // it travels only over https, or plain http to "localhost", 127.0.0.0/8 or
    // "[::1]".
    static std::optional<std::string> endpointRefusal(const Url& baseURL);

private:
    struct Reply {
        std::string content;
        std::optional<std::string> model;
    };

    Reply send(const nlohmann::json& messages, double temperature, std::optional<int> maxTokens,
               std::chrono::seconds timeout) const;

    CredentialStore credentials_;
    Session session_;
    std::string extraFieldsJSON_;
};

} // namespace tovi
