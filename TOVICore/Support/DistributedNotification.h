#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace tovi {

using NotificationValue = std::variant<std::string, bool, int64_t>;
using NotificationInfo = std::map<std::string, NotificationValue>;

// Notifications shared by the programs and the running input method travel as
// the signal app.brelt.tovi.Notifications.Posted(s name, a{sv} userInfo) on the
// D-Bus session bus, object path /app/brelt/tovi.
inline constexpr const char* kNotificationObjectPath = "/app/brelt/tovi";
inline constexpr const char* kNotificationInterface = "app.brelt.tovi.Notifications";
inline constexpr const char* kNotificationMember = "Posted";

// Posts a notification such as "app.brelt.tovi.reload". Without a session bus
// (or when sending fails) nothing happens: nobody could be listening.
void postDistributedNotification(const std::string& name, const NotificationInfo& userInfo = {});

} // namespace tovi
