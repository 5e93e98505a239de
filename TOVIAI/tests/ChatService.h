#pragma once

#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/OpenAICompatibleProvider.h"

#include "TOVICore/tests/LoopbackServer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovi::test {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string authorization;
    std::string contentType;
    nlohmann::json body;

    // The "content" of the message with that role; "" when there is none.
    std::string message(const std::string& role) const {
        for (const auto& message : body.value("messages", nlohmann::json::array()))
            if (message.value("role", "") == role) return message.value("content", "");
        return "";
    }
};

// A chat-completions service on the loopback interface that records every
// request and answers with the status and body it is given.
class ChatService {
public:
    ChatService() {
        loopback.server.Post(R"(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.target, request.get_header_value("Authorization"),
                                 request.get_header_value("Content-Type"),
                                 nlohmann::json::parse(request.body, nullptr, false)});
            response.status = status_;
            response.set_content(body_, "application/json");
        });
        loopback.start();
    }

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    // A successful reply whose first choice carries the content.
    void answerContent(const std::string& content) {
        answer(200, nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump());
    }

    std::vector<RecordedRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    RecordedRequest last() {
        const auto all = requests();
        if (all.empty()) throw std::runtime_error("no request arrived");
        return all.back();
    }

    // A provider for this service, with a key in `credentials`.
    std::shared_ptr<const OpenAICompatibleProvider> provider(const CredentialStore& credentials) {
        if (!credentials.write("sk-test")) throw std::runtime_error("cannot store the test key");
        return std::make_shared<const OpenAICompatibleProvider>(*Url::parse(loopback.url("/v1")), "gpt-test", "",
                                                                credentials);
    }

    LoopbackServer loopback;

private:
    std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    int status_ = 200;
    std::string body_;
};

} // namespace tovi::test
