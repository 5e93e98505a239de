/*
 * Sends one signal on the user's session bus, calling libsystemd through library lookups. Each
 * post opens its own connection, builds the message, sends and flushes it, and then releases both.
 * The body helpers report a negative result at the first failure; the poster then skips sending
 * but still cleans up, and the caller learns nothing of it.
 */
#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/Support/SharedLibrary.h"

#include <systemd/sd-bus.h>

namespace tovi {

namespace {

// Wraps the value in a D-Bus variant whose inner type follows the alternative held: "s" for text,
// "b" for a flag, "x" for a 64-bit integer. The argument's C type must fit that letter, since the
// call is variadic; "b" is read as an int.
int appendValue(sd_bus_message* message, const NotificationValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_append)(message, "v", "s", text->c_str());
    if (const auto* flag = std::get_if<bool>(&value))
        return TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_append)(message, "v", "b", static_cast<int>(*flag));
    return TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_append)(message, "v", "x", std::get<int64_t>(value));
}

// Containers must be closed in reverse order of opening. An entry such as "a" = true opens a
// dictionary entry, appends "a" and the variant, then closes the entry before the next one; the
// array is closed last, even when it is empty.
int appendSignalBody(sd_bus_message* message, const std::string& name, const NotificationInfo& userInfo) {
    int r = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_append)(message, "s", name.c_str());
    if (r < 0) return r;
    if ((r = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_open_container)(message, 'a', "{sv}")) < 0) return r;
    for (const auto& [key, value] : userInfo) {
        if ((r = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_open_container)(message, 'e', "sv")) < 0) return r;
        if ((r = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_append)(message, "s", key.c_str())) < 0) return r;
        if ((r = appendValue(message, value)) < 0) return r;
        if ((r = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_close_container)(message)) < 0) return r;
    }
    return TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_close_container)(message);
}

} // namespace

void postDistributedNotification(const std::string& name, const NotificationInfo& userInfo) {
    sd_bus* bus = nullptr;
    try {
        if (TOVI_LIBRARY_FUNCTION(systemd, sd_bus_open_user)(&bus) < 0) return;
    } catch (const SharedLibrary::LoadError&) {
        return;  // without libsystemd there is no bus to post on, as without a session bus
    }
    sd_bus_message* message = nullptr;
    const auto newSignal = TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_new_signal);
    if (newSignal(bus, &message, kNotificationObjectPath, kNotificationInterface, kNotificationMember) >= 0 &&
        appendSignalBody(message, name, userInfo) >= 0) {
        // No cookie is asked for, since a signal gets no reply. Sending may only queue the
        // message, so the flush writes it out before the connection goes.
        TOVI_LIBRARY_FUNCTION(systemd, sd_bus_send)(bus, message, nullptr);
        TOVI_LIBRARY_FUNCTION(systemd, sd_bus_flush)(bus);
    }
    // Also reached when creating the message failed; unref accepts the null pointer left then.
    TOVI_LIBRARY_FUNCTION(systemd, sd_bus_message_unref)(message);
    TOVI_LIBRARY_FUNCTION(systemd, sd_bus_flush_close_unref)(bus);
}

} // namespace tovi
