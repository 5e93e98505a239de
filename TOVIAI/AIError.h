#pragma once

#include "TOVICore/Support/Error.h"

#include <string>
#include <string_view>

namespace tovi {

// The AI library's own failures; the description is the text shown to the user.
class AIError : public Error {
public:
    enum class Kind { unavailable, badResponse, http, missingAPIKey };

    // "AI 不可用：" and the reason.
    static AIError unavailable(const std::string& reason);
    // "模型返回无法解析：" and the detail.
    static AIError badResponse(const std::string& detail);
    // "HTTP ", the status, "：" and the message's first 200 characters. The
    // status is 0 when the reply was not an HTTP reply.
    static AIError http(int status, const std::string& message);
    // "尚未配置 API Key".
    static AIError missingAPIKey();

    Kind kind() const { return kind_; }
    // The reason, detail or message as given; empty for missingAPIKey.
    const std::string& text() const { return text_; }
    // The status of `http`; 0 otherwise.
    int status() const { return status_; }

    bool operator==(const AIError& other) const {
        return kind_ == other.kind_ && text_ == other.text_ && status_ == other.status_;
    }

private:
    AIError(Kind kind, std::string description, std::string text, int status = 0);

    Kind kind_;
    std::string text_;
    int status_;
};

// The badResponse of a task whose reply holds no usable JSON: the reply's
// first 120 characters.
AIError unreadableReply(std::string_view reply);

} // namespace tovi
