/*
 * Sends a message to journald, or prints it to standard error if that fails. In write(), sent
 * stays negative when the journal socket is absent or libsystemd can't be loaded, so both cases
 * share the fallback with a failed send.
 */
#include "TOVICore/Support/Log.h"
#include "TOVICore/Support/SharedLibrary.h"

#include <cstdio>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace tovi {

namespace {

int priority(Log::Level level) {
    switch (level) {
    case Log::Level::debug: return LOG_DEBUG;
    case Log::Level::info: return LOG_INFO;
    case Log::Level::notice: return LOG_NOTICE;
    case Log::Level::error: return LOG_ERR;
    case Log::Level::fault: return LOG_CRIT;
    }
    // Reached only by a value outside the enumerators, which is logged as a notice.
    return LOG_NOTICE;
}

const char* name(Log::Level level) {
    switch (level) {
    case Log::Level::debug: return "debug";
    case Log::Level::info: return "info";
    case Log::Level::notice: return "notice";
    case Log::Level::error: return "error";
    case Log::Level::fault: return "fault";
    }
    return "notice";
}

// sd_journal_send drops entries silently when journald isn't running.
bool hasJournal() {
    // Checked once per process, at the first write; a journal that appears later goes unnoticed.
    static const bool present = ::access("/run/systemd/journal/socket", F_OK) == 0;
    return present;
}

} // namespace

void Log::write(Level level, std::string_view message) const {
    // A string_view need not end in a null byte, so the formats below take an explicit length,
    // which "%.*s" expects as an int.
    const int length = static_cast<int>(message.size());
    int sent = -1;
    try {
        if (hasJournal())
            sent = TOVI_LIBRARY_FUNCTION(systemd, sd_journal_send)(
                "MESSAGE=%.*s", length, message.data(), "PRIORITY=%i", priority(level), "SUBSYSTEM=%.*s",
                static_cast<int>(subsystem.size()), subsystem.data(), "CATEGORY=%s", category_.c_str(), nullptr);
    } catch (const SharedLibrary::LoadError&) {
        // Without libsystemd the message goes to standard error like any unsent one.
    }
    if (sent < 0) {
        std::fprintf(stderr, "%.*s[%s] %s: %.*s\n", static_cast<int>(subsystem.size()), subsystem.data(),
                     category_.c_str(), name(level), length, message.data());
    }
}

} // namespace tovi
