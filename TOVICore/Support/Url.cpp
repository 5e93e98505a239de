/*
 * Splits an address into its parts with libcurl's URL parser and extends its path as text.
 * Url::parse keeps the text and fills the parts once; percentDecodedPath parses that text again,
 * as no CURLU handle is stored. appendingPathSegment builds a new text and parses it, so the parts
 * can't drift from the text.
 */
#include "TOVICore/Support/Url.h"
#include "TOVICore/Support/SharedLibrary.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace tovi {

namespace {

using Handle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

Handle parsed(std::string_view text) {
    Handle handle(TOVI_LIBRARY_FUNCTION(curl, curl_url)(), TOVI_LIBRARY_FUNCTION(curl, curl_url_cleanup));
    const std::string copy(text);
    // The first flag accepts schemes libcurl can't transfer; the second keeps "." and ".."
    // segments, which libcurl would otherwise resolve.
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
    if (!handle ||
        TOVI_LIBRARY_FUNCTION(curl, curl_url_set)(handle.get(), CURLUPART_URL, copy.c_str(), flags) != CURLUE_OK)
        return Handle(nullptr, TOVI_LIBRARY_FUNCTION(curl, curl_url_cleanup));
    return handle;
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (TOVI_LIBRARY_FUNCTION(curl, curl_url_get)(handle, which, &value, flags) != CURLUE_OK || !value)
        return std::nullopt;
    std::string result(value);
    // libcurl allocates the value, so it is copied and then released with curl_free.
    TOVI_LIBRARY_FUNCTION(curl, curl_free)(value);
    return result;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    const auto colon = text.find(':');
    // The first colon must start "://", so "mailto:x" and "h:80/x" are refused before libcurl sees
    // them.
    if (colon == std::string_view::npos || text.substr(colon, 3) != "://") return std::nullopt;
    Handle handle = parsed(text);
    if (!handle) return std::nullopt;

    Url url;
    url.text_ = std::string(text);
    url.scheme_ = std::string(text.substr(0, colon));
    // libcurl takes "https:///x" as the host "x"; as written it has no host.
    const bool emptyAuthority = text.substr(colon + 3, 1) == "/";
    if (!emptyAuthority) {
        url.host_ = part(handle.get(), CURLUPART_HOST);
        if (url.host_ && url.host_->empty()) url.host_.reset();
    }
    // Stays empty unless the text writes a port, as no default is asked for. libcurl has already
    // checked the digits and the range, so stoi doesn't throw.
    if (const auto port = part(handle.get(), CURLUPART_PORT)) url.port_ = std::stoi(*port);
    url.path_ = part(handle.get(), CURLUPART_PATH).value_or("");
    url.query_ = part(handle.get(), CURLUPART_QUERY);
    return url;
}

std::string Url::percentDecodedPath() const {
    Handle handle = parsed(text_);
    // When libcurl can't decode the path, it is returned as written.
    return handle ? part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or(path_) : path_;
}

std::string Url::lastPathComponent() const {
    std::string path = percentDecodedPath();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return "";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Url Url::appendingPathSegment(std::string_view segment) const {
    const size_t authority = text_.find("://") + 3;
    const size_t pathStart = std::min(text_.find_first_of("/?#", authority), text_.size());
    const size_t pathEnd = std::min(text_.find_first_of("?#", pathStart), text_.size());
    std::string text = text_.substr(0, pathEnd);
    if (pathEnd == pathStart || text.back() != '/') text += '/';
    text.append(segment).append(text_, pathEnd);
    return parse(text).value();  // a valid address with a plain segment added stays valid
}

std::string Url::percentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Unsigned, since a negative char would give a negative index into digits: the byte 0xC3
        // must become "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 0xF];
        }
    }
    return encoded;
}

std::vector<std::string> Url::percentEncodedForms(std::string_view text) {
    const std::string upper = percentEncoded(text);
    if (upper == text) return {};
    std::string lower = upper;
    // Only the two digits after each "%" are lowered, so "a/B" gives "a%2FB" and "a%2fB". A space
    // gives one form, as "%20" has no letters.
    for (size_t at = lower.find('%'); at != std::string::npos && at + 2 < lower.size(); at = lower.find('%', at + 3))
        for (size_t i = at + 1; i <= at + 2; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    return lower == upper ? std::vector<std::string>{upper} : std::vector<std::string>{upper, lower};
}

std::vector<std::string> pathSegments(std::string_view path) {
    std::vector<std::string> segments;
    size_t start = 0;
    // In "/a//b/" the empty stretches at 0, 3 and 6 are skipped, and start then becomes 7, past
    // the size of 6, which ends the loop.
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

} // namespace tovi
