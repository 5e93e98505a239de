/*
 * Lets tests play a remote vocabulary site whose files they can swap while it runs. A test adds
 * any special handlers, calls start(), places files with put() and afterwards reads back what was
 * asked for. Requests arrive on the server's threads, so one mutex guards both the files and the
 * record of requests.
 */
#pragma once

#include "TOVICore/tests/LoopbackServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovi::test {

// A loopback web server for vocabulary files. Each file answers with its body,
// status and headers, and with 304 when the request's "If-None-Match" equals
// its entity tag. Requests are recorded per path.
class VocabularyHost {
public:
    struct File {
        std::string body;
        std::optional<std::string> etag;
        std::optional<std::string> lastModified;
        // Not used when the entity tag matches, since the answer is then 304.
        int status = 200;
    };

    struct Request {
        std::string path;
        // Unset when the header was not sent, which differs from an empty one.
        std::optional<std::string> ifNoneMatch;
        std::string query;
    };

    // Handlers added to `server` before this take precedence over the files.
    void start() {
        server.server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        server.start();
    }
    std::string url(const std::string& path) const { return server.url(path); }
    std::string root() const { return server.url(""); }

    // Replaces an earlier file at the path, from the next request on.
    void put(const std::string& path, File file) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(file);
    }

    // Returns copies in order of arrival, so the caller can read them without the lock.
    std::vector<Request> requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Request> found;
        for (const auto& request : requests_)
            if (request.path == path) found.push_back(request);
        return found;
    }
    // Counts requests for unknown paths too, but not those taken by a handler added earlier.
    size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    LoopbackServer server;

private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        Request seen{req.path, std::nullopt, {}};
        if (req.has_header("If-None-Match")) seen.ifNoneMatch = req.get_header_value("If-None-Match");
        // httplib keeps parameters sorted by name and decoded, so "?b=2&a=1" is recorded as
        // "a=1&b=2".
        for (const auto& [name, value] : req.params) seen.query += (seen.query.empty() ? "" : "&") + name + "=" + value;
        requests_.push_back(seen);
        const auto found = files_.find(req.path);
        if (found == files_.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        const File& file = found->second;
        if (file.etag) res.set_header("ETag", *file.etag);
        if (file.lastModified) res.set_header("Last-Modified", *file.lastModified);
        // The first test is needed because two unset optionals compare equal: without it, a file
        // without a tag would answer 304 to a request without the header.
        if (file.etag && seen.ifNoneMatch == file.etag) {
            res.status = 304;
            return;
        }
        res.status = file.status;
        res.set_content(file.body, "text/plain; charset=utf-8");
    }

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::vector<Request> requests_;
};

} // namespace tovi::test
