/*
 * Serves bodies from an in-memory map over loopback HTTP and counts requests per path, so a test
 * can both feed a client and see what it fetched. A single catch-all GET handler does the
 * answering. It runs on the server's threads while the test calls put and hitsOf, so the map and
 * the counts share one mutex.
 */
#pragma once

#include "TOVICore/tests/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tovi::test {

// Files served on loopback by path; an unknown path answers 404, and while
// `failing` is set every request answers 500. Each answer waits `delay` first.
class FileHost {
public:
    FileHost() {
        server_.server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            // Waits before taking the lock, so a slow answer holds up neither put nor hitsOf.
            std::this_thread::sleep_for(delay.load());
            std::lock_guard lock(mutex_);
            // Counted before the outcome is chosen, so 500 and 404 answers count too.
            ++hits_[request.path];
            if (failing) {
                response.status = 500;
                return;
            }
            const auto found = files_.find(request.path);
            if (found == files_.end()) response.status = 404;
            else response.set_content(found->second, "application/octet-stream");
        });
        server_.start();
    }

    void put(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        files_[path] = body;
    }
    int hitsOf(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    std::string url(const std::string& path = "") const { return server_.url(path); }

    std::atomic<std::chrono::milliseconds> delay{std::chrono::milliseconds(0)};
    std::atomic<bool> failing{false};

private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
    // Declared last so it is destroyed first, while the members its handler uses still exist.
    LoopbackServer server_;
};

} // namespace tovi::test
