#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <vector>

namespace tovi::test {

// A private D-Bus session bus for one test: started on construction, exported
// through DBUS_SESSION_BUS_ADDRESS (also to child processes), stopped on destruction.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        FILE* out = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
        if (!out) throw std::runtime_error("cannot start dbus-daemon");
        char line[512];
        if (fgets(line, sizeof line, out)) address_ = trimmed(line);
        if (fgets(line, sizeof line, out)) pid_ = std::atoi(line);
        pclose(out);
        if (address_.empty() || pid_ <= 0) throw std::runtime_error("dbus-daemon printed no address");
        previous_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSessionBus() {
        kill(pid_, SIGTERM);
        if (previous_.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else setenv("DBUS_SESSION_BUS_ADDRESS", previous_.c_str(), 1);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    static std::string trimmed(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string address_;
    std::string previous_;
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
