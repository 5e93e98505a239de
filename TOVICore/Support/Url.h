#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovi {

// A network address. Parsed with libcurl's URL parser; the text is kept exactly
// as written, and the parts are read from it without normalising.
class Url {
public:
    // Nothing when the text is not an absolute address ("scheme://...").
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }  // as written, case kept
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<int>& port() const { return port_; }
    const std::string& path() const { return path_; }  // percent-encoded as written
    std::string percentDecodedPath() const;
    const std::optional<std::string>& query() const { return query_; }
    // The last "/"-separated segment of the path, percent-decoded; "" for "/" or "".
    std::string lastPathComponent() const;

    // The address with `segment` added to its path as one more segment, a slash
    // between them when the path doesn't end in one ("https://h/v1" and
    // "https://h/v1/" both give "https://h/v1/x"); the query stays as written.
    Url appendingPathSegment(std::string_view segment) const;

    // Every byte but the unreserved characters (letters, digits, "-", ".", "_",
    // "~") as "%XX", so the text can stand as one path segment or query value.
    static std::string percentEncoded(std::string_view text);
    // The forms a text takes in a web address or a form as other programs
    // write it: percent-encoded with upper- and with lower-case hexadecimal
    // digits. None when encoding changes nothing.
    static std::vector<std::string> percentEncodedForms(std::string_view text);

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
};

// The non-empty segments of a "/"-separated path ("/a//b/" gives "a" and "b").
std::vector<std::string> pathSegments(std::string_view path);

} // namespace tovi
