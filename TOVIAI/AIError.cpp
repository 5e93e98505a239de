/*
 * Builds each AI failure with two texts: a description for the user and the bare detail that
 * callers can read and compare.
 */
#include "TOVIAI/AIError.h"

#include "TOVICore/Support/Unicode.h"

namespace tovi {

AIError::AIError(Kind kind, std::string description, std::string text, int status)
    : Error(std::move(description)), kind_(kind), text_(std::move(text)), status_(status) {}

AIError AIError::unavailable(const std::string& reason) {
    return AIError(Kind::unavailable, "AI 不可用：" + reason, reason);
}

AIError AIError::badResponse(const std::string& detail) {
    return AIError(Kind::badResponse, "模型返回无法解析：" + detail, detail);
}

AIError AIError::http(int status, const std::string& message) {
    // Only the description is shortened; text() keeps the whole message.
    const std::string description = "HTTP " + std::to_string(status) + "：" + std::string(prefixOfGraphemes(message, 200));
    return AIError(Kind::http, description, message, status);
}

AIError AIError::missingAPIKey() { return AIError(Kind::missingAPIKey, "尚未配置 API Key", {}); }

// The cut comes before badResponse, so description and text() both hold at most 120 graphemes of
// the reply.
AIError unreadableReply(std::string_view reply) { return AIError::badResponse(std::string(prefixOfGraphemes(reply, 120))); }

} // namespace tovi
