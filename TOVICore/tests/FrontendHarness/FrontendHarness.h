#pragma once

// The desktop's real input-method frameworks for end-to-end tests: a throwaway
// desktop session (home, XDG folders, private session bus), Fcitx 5 or IBus
// started in it with their RIME engines, and applications typing into them.

#include "TOVICore/Support/RimeFrontend.h"
#include "TOVICore/tests/SessionBus.h"
#include "TOVICore/tests/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tovi::test {

// Polls the condition (calling `pump` between tries, if given) until it holds
// or the time is up; whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(60),
                const std::function<void()>& pump = {});

// A desktop session of one test: HOME and the XDG folders in a fresh temporary
// folder, no display, no desktop settings (GSettings), and the session bus the
// program's sessions share (private to the program). Child processes (tovi,
// the frameworks) inherit it; everything is put back on destruction.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::filesystem::path& home() const { return home_.path(); }

private:
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> environment_;
};

// A framework process started in the current session: `fcitx5` with its D-Bus
// frontend and fcitx5-rime, or `ibus-daemon` without panel and XIM. The
// constructor returns once the framework answers on the bus; the destructor
// stops it and the processes it started. The framework writes its log into
// the home folder ("fcitx5.log", "ibus.log").
class RunningFramework {
public:
    // Fcitx 5's RIME addon: enabled on its command line, disabled there (as
    // `fcitx5 --disable=rime` does), or left to its configuration.
    enum class RimeAddon { enabled, disabled, asConfigured };
    // Fcitx 5's IBus frontend, with which it answers on IBus's bus name and
    // address: off, or on (it then returns once Fcitx 5 no longer stops an
    // IBus daemon started after it, as it does for a moment after its start).
    enum class IBusFrontend { off, on };
    explicit RunningFramework(RimeFrontend::Kind kind, RimeAddon addon = RimeAddon::enabled,
                              IBusFrontend ibusFrontend = IBusFrontend::off);
    ~RunningFramework();
    RunningFramework(const RunningFramework&) = delete;
    RunningFramework& operator=(const RunningFramework&) = delete;

    RimeFrontend frontend() const { return {kind_}; }
    // The framework's log so far, for failure messages.
    std::string log() const;
    // The maintenances (deploys, syncs) librime has ended in Fcitx 5's
    // engine, and whether every one it started has ended, as its log tells
    // (Fcitx 5 logs librime's lines; IBus's engine logs elsewhere: none).
    size_t maintenancesEnded() const;
    bool maintenanceIdle() const;
    // The process it started under this command name (as /proc/<pid>/comm
    // holds it, at most 15 characters), for example IBus's "ibus-engine-rim".
    std::optional<pid_t> process(std::string_view command) const;

    // IBus's address file, as the framework wrote it: the address and the
    // process serving it.
    struct IBusAddress {
        std::string address;
        pid_t process = 0;
    };
    static std::optional<IBusAddress> ibusAddress();

private:
    void awaitFcitxIBusAddress();
    void stop();

    RimeFrontend::Kind kind_;
    pid_t pid_ = 0;
    std::filesystem::path log_;
    std::unique_ptr<ScopedEnv> address_;
};

// Fcitx 5's configuration before it starts: an input-method group "Default"
// holding the keyboard layout and, when `withRime`, the RIME engine.
void writeFcitxProfile(bool withRime);
// IBus's preloaded engines (GSettings, as its panel keeps them).
void writeIBusPreloadEngines(const std::vector<std::string>& engines);

// What an application's focused text field shows while typing through the
// framework's RIME engine.
struct TypedState {
    std::vector<std::string> candidates;  // the page shown, in order
    std::string committed;                // all text committed so far
};

// An application with a focused input context that uses the RIME engine. It
// holds a RIME session in the engine as long as it lives.
class TypingClient {
public:
    static std::unique_ptr<TypingClient> open(RimeFrontend::Kind kind);
    virtual ~TypingClient() = default;

    // Presses and releases each character's key (ASCII letters, digits, space).
    virtual void type(std::string_view keys) = 0;
    // Escape: drops the composition.
    virtual void escape() = 0;
    // Reads what arrived from the framework so far.
    virtual TypedState state() = 0;

    // Types the keys again and again (dropping the composition before each
    // try) until what is shown satisfies the condition; whether it did in time.
    bool typeUntil(std::string_view keys, const std::function<bool(const TypedState&)>& condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(60));
};

// Types "zhongguo" and picks a two-character word of its page other than the
// first, so that the engine's user dictionary learns it; the word, or nothing
// when no such page showed or the word wasn't committed.
std::optional<std::string> learnAWord(TypingClient& client);

// The snapshot members of a backup archive of `folder` whose entries hold `word`.
std::vector<std::string> archivedSnapshotsHolding(const std::filesystem::path& archive,
                                                  const std::filesystem::path& folder, const std::string& word);

} // namespace tovi::test
