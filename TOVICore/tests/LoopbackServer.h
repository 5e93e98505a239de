#pragma once

#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace tovi::test {

// An HTTP server on 127.0.0.1 (or another loopback address) with a free port,
// serving from its own thread until the value is destroyed. Register handlers
// on `server` before start().
class LoopbackServer {
public:
    explicit LoopbackServer(std::string host = "127.0.0.1") : host_(std::move(host)) {}

    httplib::Server server;

    void start() {
        port_ = server.bind_to_any_port(host_);
        if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }

    ~LoopbackServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    // "http://<host>:<port>" followed by the path.
    std::string url(const std::string& path = "/") const {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }

private:
    std::string host_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace tovi::test
