#pragma once

#include "TOVICore/tests/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <systemd/sd-bus.h>
#include <vector>

namespace tovi::test {

// A private D-Bus session bus for one test: started on construction, exported
// through DBUS_SESSION_BUS_ADDRESS (also to child processes), stopped on
// destruction. The daemon is the test program's child and ends with it, also
// when the program ends without destructors (a crash, an abort).
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        int address[2];
        if (pipe2(address, O_CLOEXEC) != 0) throw std::runtime_error("cannot start dbus-daemon");
        const std::string addressOption = "--print-address=" + std::to_string(address[1]);
        const char* const argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", addressOption.c_str(), nullptr};
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            fcntl(address[1], F_SETFD, 0);  // the daemon writes its address here
            execvp(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        close(address[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; pid_ > 0 && text.find('\n') == std::string::npos &&
                        (n = read(address[0], buffer, sizeof buffer)) != 0;)
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR) break;
        close(address[0]);
        address_ = trimmed(text.substr(0, text.find('\n')));
        if (pid_ <= 0 || address_.empty()) {
            stop();
            throw std::runtime_error("dbus-daemon printed no address");
        }
        addressEnv_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    }
    ~PrivateSessionBus() {
        addressEnv_.reset();
        stop();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string address_;
    std::optional<ScopedEnv> addressEnv_;
    pid_t pid_ = 0;
};

// Collects the names of the product's notifications posted on the session bus.
class NotificationObserver {
public:
    NotificationObserver() {
        if (sd_bus_open_user(&bus_) < 0) throw std::runtime_error("no session bus");
        sd_bus_add_match(bus_, nullptr, "type='signal',interface='app.brelt.tovi.Notifications',member='Posted'",
                         &NotificationObserver::received, this);
        sd_bus_flush(bus_);
    }
    ~NotificationObserver() { sd_bus_flush_close_unref(bus_); }
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    // Serves the bus for the given time and returns every name received so far.
    const std::vector<std::string>& names(std::chrono::milliseconds wait = std::chrono::milliseconds(500)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (sd_bus_process(bus_, nullptr) > 0) continue;
            sd_bus_wait(bus_, 50'000);
        }
        return names_;
    }

private:
    static int received(sd_bus_message* message, void* self, sd_bus_error*) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) >= 0 && name)
            static_cast<NotificationObserver*>(self)->names_.emplace_back(name);
        return 0;
    }
    sd_bus* bus_ = nullptr;
    std::vector<std::string> names_;
};

} // namespace tovi::test
