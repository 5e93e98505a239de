#include "TOVICore/Vocabulary/SubscriptionManager.h"

#include "TOVICore/Support/HTTPClient.h"
#include "TOVICore/Support/ServiceRoots.h"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace tovi {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fileFailure(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// A local subscription file: only a regular file, whose size is checked first
// and of which at most one byte beyond the cap is read. A FIFO or a device would
// block the read or never end; it is not even opened for reading in earnest.
SubscriptionManager::Response readLocalFile(const Url& url) {
    const fs::path path = url.percentDecodedPath();
    // Without waiting: opening a FIFO for reading would block until a writer came.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) fileFailure("read subscription file", path);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw SubscriptionError::notAFile(path);
    }
    if (status.st_size > SubscriptionManager::maxBytes) {
        ::close(descriptor);
        throw SubscriptionError::tooLarge();
    }

    std::string data;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            errno = error;
            fileFailure("read subscription file", path);
        }
        data.append(buffer, static_cast<size_t>(count));
        if (data.size() > static_cast<size_t>(SubscriptionManager::maxBytes)) {
            ::close(descriptor);
            throw SubscriptionError::tooLarge();
        }
    }
    ::close(descriptor);
    return {.data = std::move(data), .status = 200};
}

// The stored tag goes back into a request header; a line break in it would
// start a header of the server's choosing.
bool isSafeHeaderValue(std::string_view value) { return value.find_first_of("\r\n") == std::string_view::npos; }

} // namespace

SubscriptionManager::Response SubscriptionManager::liveFetch(const Url& url, const std::optional<std::string>& etag) {
    if (url.scheme() == "file") return readLocalFile(url);

    HTTPRequest request(url);
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = maxBytes;
    if (etag && isSafeHeaderValue(*etag)) request.headers.emplace_back("If-None-Match", *etag);

    HTTPDataResult result;
    try {
        result = HTTPClient::data(request);
    } catch (const HTTPError& error) {
        if (error.kind() == HTTPError::Kind::tooLarge) throw SubscriptionError::tooLarge();
        if (error.kind() == HTTPError::Kind::transport) throw SubscriptionError::network(error.description());
        throw;
    }
    const auto& response = result.response;
    Response fetched{
        .etag = response.header("ETag"),
        .status = response.status,
    };
    if (const auto lastModified = response.header("Last-Modified")) fetched.lastModified = httpDate(*lastModified);
    if (response.status != 304) fetched.data = std::move(result.body);
    return fetched;
}

std::optional<Date> SubscriptionManager::httpDate(std::string_view text) { return parseHTTPDate(text); }

std::optional<Date> SubscriptionManager::githubCommitDate(const Url& url) {
    const auto rawHost = ServiceRoots::host(ServiceRoots::codeHostingRaw());
    if (!url.host() || url.host() != rawHost) return std::nullopt;

    const auto segments = pathSegments(url.percentDecodedPath());
    if (segments.size() < 4) return std::nullopt;
    std::string filePath = segments[3];
    for (size_t index = 4; index < segments.size(); ++index) filePath += "/" + segments[index];

    // Each segment is percent-encoded, so a "?", "#" or ".." in the file's path
    // stays inside its own part of the address.
    auto address = Url::parse(ServiceRoots::codeHostingAPI() + "/repos/" + Url::percentEncoded(segments[0]) + "/" +
                              Url::percentEncoded(segments[1]) + "/commits?path=" + Url::percentEncoded(filePath) +
                              "&sha=" + Url::percentEncoded(segments[2]) + "&per_page=1");
    if (!address) return std::nullopt;

    HTTPRequest request(std::move(*address));
    request.timeout = std::chrono::seconds(15);
    request.headers = {{"Accept", "application/vnd.github+json"}};
    request.maxBodyBytes = maxBytes;
    const auto reply = nlohmann::json::parse(HTTPClient::data(request).body);

    if (!reply.is_array() || reply.empty()) return std::nullopt;
    const auto& first = reply.front();
    if (!first.is_object() || !first.contains("commit")) return std::nullopt;
    const auto& commit = first["commit"];
    if (!commit.is_object() || !commit.contains("committer")) return std::nullopt;
    const auto& committer = commit["committer"];
    if (!committer.is_object() || !committer.contains("date") || !committer["date"].is_string()) return std::nullopt;
    return parseISO8601(committer["date"].get<std::string>());
}

} // namespace tovi
