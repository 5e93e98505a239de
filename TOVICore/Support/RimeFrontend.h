#pragma once

#include "TOVICore/Support/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovi {

// A call to a desktop framework that did not go through. The description
// names the framework and says what went wrong, in Chinese.
class FrontendError : public Error {
public:
    enum class Kind {
        notRunning,    // the framework doesn't run (any more)
        noEngine,      // it runs without its RIME engine
        failed,        // it answered with an error
        notAnswering,  // it runs, but gave no answer in time (it may hang)
        unavailable,   // the library to reach it is missing
        unconfirmed,   // it took the request, but its engine showed no sign of acting on it
        needsRestart,  // its engine can't be loaded until it restarts with it enabled
    };

    FrontendError(Kind kind, std::string_view frontendName, const std::string& detail = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The desktop framework's RIME engine, which is the input method on Linux:
// Fcitx 5 with fcitx5-rime, or IBus with ibus-rime. The programs configure the
// RIME folder it reads and ask the running framework, over the session bus, to
// load a deploy or sync the user dictionaries. Nothing here starts a framework.
struct RimeFrontend {
    enum class Kind { fcitx5, ibus };
    Kind kind;

    // "Fcitx 5" or "IBus".
    std::string_view name() const;
    // The RIME user folder the engine reads: $XDG_DATA_HOME/fcitx5/rime or
    // $XDG_CONFIG_HOME/ibus/rime.
    std::filesystem::path userDataDir() const;
    // Fcitx 5: its bus name (org.fcitx.Fcitx5) has an owner. IBus: its daemon
    // answers on IBus's address, which libibus's clients find in IBus's
    // address file (else on its bus name, org.freedesktop.IBus). Fcitx 5
    // answering there through its IBus frontend is not IBus.
    bool isRunning() const;
    // Its RIME engine is installed (fcitx5-rime's addon, ibus-rime's component).
    bool isInstalled() const;

    // Asked of the running framework; each call blocks for at most a few
    // seconds, so never call them on a UI thread.
    struct Engine {
        bool enabled = false;  // among the input methods the user switches to
        std::string name;      // what the framework itself calls the engine
        // The framework can run it now: Fcitx 5 can't before it restarts
        // when its RIME addon was disabled at its start.
        bool loadable = true;

        bool operator==(const Engine&) const = default;
    };
    // Nothing when the framework doesn't run or doesn't answer.
    std::optional<Engine> engine() const;
    // Has the engine load the deployed user folder; throws FrontendError.
    // Returns once the engine has begun: Fcitx 5 answers then; IBus passes
    // the request on without an answer, so the engine's own writes into the
    // user folder are awaited, and the request made once more when they
    // don't come.
    void deploy() const;
    // Has the engine load a build just made in its user folder; throws
    // FrontendError. Fcitx 5 starts its engine afresh on the folder and
    // returns once it has; IBus has no such request and deploys, as deploy().
    void reload() const;
    // Has the engine sync the user dictionaries with `syncFolder`, the sync
    // folder librime uses for the user folder; throws FrontendError. Returns
    // once the engine has begun, as deploy(): on IBus, its writes into that
    // folder are what is awaited.
    void sync(const std::filesystem::path& syncFolder) const;
    // Adds the engine to the current input-method group (Fcitx 5) or to the
    // preloaded engines (IBus; GNOME's input sources on GNOME), leaving the rest
    // as it was; throws FrontendError, also when Fcitx 5 can't load its RIME
    // addon before it restarts.
    void enableEngine() const;

    // The framework the desktop's applications type through, as far as the
    // session tells: the one the session's input-method variables name
    // (XMODIFIERS, GTK_IM_MODULE, QT_IM_MODULE) when they agree and it runs
    // ("ibus": whoever answers on IBus's address, IBus's daemon or Fcitx 5),
    // else the first that runs, Fcitx 5 first.
    static std::optional<RimeFrontend> running();
    // The one the variables name, else Fcitx 5 first.
    static std::optional<RimeFrontend> installed();
    // The frontend whose RIME folder is the programs' default workspace and
    // that the status speaks of: the running one when its RIME engine is
    // installed, else the installed one. Asks the session bus.
    static std::optional<RimeFrontend> inUse();
    // The framework the session's input-method variables name, when those
    // that name one agree; "ibus" names IBus's protocol, which Fcitx 5 may
    // serve as well.
    static std::optional<RimeFrontend> namedBySession();
    // The variables that name a framework, as "XMODIFIERS=@im=ibus, GTK_IM_MODULE=ibus".
    static std::string sessionVariablesText();
    // The frontend whose user folder this is, whether or not it runs.
    static std::optional<RimeFrontend> owning(const std::filesystem::path& userDataDir);

    bool operator==(const RimeFrontend&) const = default;
};

// Whether the desktop is GNOME: $XDG_CURRENT_DESKTOP, a colon-separated list
// such as "ubuntu:GNOME", names it in any case. There IBus's engines are GNOME's
// input sources.
bool onGnome();

// What the programs say about the input method: which frontend, and how far it
// is from typing.
struct FrontendStatus {
    enum class State {
        notInstalled,
        notRunning,
        engineDisabled,
        engineEnabled,
        notAnswering,  // the framework runs but didn't answer in time
        needsRestart,  // enabled, but the framework can't load it before it restarts
    };
    State state = State::notInstalled;
    // RimeFrontend::inUse(), or the framework that runs without its RIME
    // engine (notInstalled).
    std::optional<RimeFrontend> frontend;
    // The framework's name for the RIME engine, when it answered.
    std::string engineName;
    // Why `frontend` is the one.
    enum class Reason {
        none,         // no frontend
        session,      // the session's input-method variables name it
        onlyOneRuns,  // the one framework that runs (the variables name none that does)
        bothRun,      // both run and the variables name neither: Fcitx 5 first
        installed,    // none runs (the variables name none): Fcitx 5 first among the installed
        // The variables name IBus, and Fcitx 5 answers for it through its
        // IBus frontend: no IBus daemon answers there.
        fcitxAnswersForIBus,
        namedBoth,    // both run and the variables name both (they disagree): Fcitx 5 first
    };
    Reason reason = Reason::none;

    // Blocks while it asks the running framework, over one session bus.
    static FrontendStatus detect();
    // The state of a running framework with this engine.
    static State stateOf(const RimeFrontend::Engine& engine);

    bool operator==(const FrontendStatus&) const = default;
};

} // namespace tovi
