#pragma once

#include "TOVICore/Support/Error.h"
#include "TOVICore/Support/Url.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    explicit HTTPRequest(Url url) : url(std::move(url)) {}

    Url url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::string body;  // sent when the method is not GET
    // The request fails when connecting, or any stretch without data, takes longer.
    std::chrono::seconds timeout{60};
    // When set, an announced Content-Length above it fails before the body is
    // read, and so does the body as soon as it grows past it.
    std::optional<uint64_t> maxBodyBytes;
};

struct HTTPResponse {
    int status = 0;
    HTTPHeaders headers;  // of the final response, after redirects

    // The value of the last header with that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    // Content-Length when the response announced one.
    std::optional<int64_t> expectedContentLength() const;
};

// A request that did not complete. The description is libcurl's message, for
// `tooLarge` a text naming the address and the limit, for `insecureRedirect` a
// Chinese one naming the refused address; callers say it in their own words.
class HTTPError : public Error {
public:
    enum class Kind { transport, tooLarge, insecureRedirect };

    HTTPError(Kind kind, std::string description, int code = 0, bool responseBegan = false)
        : Error(std::move(description)), kind_(kind), code_(code), responseBegan_(responseBegan) {}
    static HTTPError insecureRedirect(std::string address);
    Kind kind() const { return kind_; }
    // libcurl's result code (CURLcode) of a transport failure; 0 otherwise.
    int code() const { return code_; }
    // The plain-http address an https request was redirected to (`insecureRedirect`).
    const std::string& refusedAddress() const { return refusedAddress_; }
    // Whether the reply had begun to arrive (a status line at least) when the
    // transfer failed: a time-out then means a reply too slow, not a silent server.
    bool responseBegan() const { return responseBegan_; }

private:
    Kind kind_;
    int code_;
    bool responseBegan_;
    std::string refusedAddress_;
};

// The transfer's result; a redirect it refused is thrown as the caller's own
// error instead, `refusal` made of the refused plain-http address.
template <typename Transfer, typename Refusal>
auto refusingInsecureRedirects(const Transfer& transfer, const Refusal& refusal) {
    try {
        return transfer();
    } catch (const HTTPError& error) {
        if (error.kind() != HTTPError::Kind::insecureRedirect) throw;
        throw refusal(error.refusedAddress());
    }
}

// Whether a request that started at `origin` may follow a redirect to
// `location` (the Location header's text, absolute or relative): never from
// https to plain http, so that what was asked for over TLS never arrives
// unprotected (nor from a server nobody verified).
bool mayFollowRedirect(const Url& origin, std::string_view location);

struct HTTPDataResult {
    HTTPResponse response;
    std::string body;
};

struct HTTPFileResult {
    std::filesystem::path file;  // a temporary file holding the body; the caller removes it
    HTTPResponse response;
};

// The core's one HTTP(S) client, on libcurl. Follows redirects (http and https
// only, and from https to https only: see mayFollowRedirect), accepts compressed
// bodies, honours the usual proxy variables. Any status is returned to the
// caller; only transport failures, refused redirects and size limits throw.
// Callers hold these as injected std::function members so tests can substitute them.
class HTTPClient {
public:
    // Handlers of a streamed transfer; answering false stops it, and so does an
    // exception, which stream() then rethrows.
    using ResponseHandler = std::function<bool(const HTTPResponse& response)>;
    using BodyHandler = std::function<bool(std::string_view chunk)>;

    static HTTPDataResult data(const HTTPRequest& request);
    // Hands the final response's status and headers to `onResponse` before any
    // of its body, then the body chunk by chunk to `onBody`. A transfer stopped
    // by a handler returns normally with the response as far as it was read.
    static HTTPResponse stream(const HTTPRequest& request, const ResponseHandler& onResponse,
                               const BodyHandler& onBody);
    // Streams the body into a new file in the temporary directory.
    static HTTPFileResult download(const HTTPRequest& request);
};

} // namespace tovi
