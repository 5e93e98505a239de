/*
 * Turns a detected frontend status into two texts: what state the input method is in, and why that
 * frontend was chosen. Both first handle the case of no frontend and then choose the wording by an
 * enum value. Nothing is detected here beyond what the status holds, except that some reasons
 * quote the session's variables as RimeFrontend gives them.
 */
#include "tovi/InputMethodStatus.h"

namespace tovi {

namespace {

// The Debian package that brings the framework's RIME engine.
std::string enginePackage(const RimeFrontend& frontend) {
    // Every kind other than Fcitx 5 is treated as IBus.
    return frontend.kind == RimeFrontend::Kind::fcitx5 ? "fcitx5-rime" : "ibus-rime";
}

} // namespace

std::string inputMethodStatusText(const FrontendStatus& status) {
    using State = FrontendStatus::State;
    // Must come first, since everything below dereferences the frontend.
    if (!status.frontend) return "none installed (install fcitx5 and fcitx5-rime, or ibus and ibus-rime)";
    const RimeFrontend& frontend = *status.frontend;
    const std::string name(frontend.name());
    // The engine's name can be empty, and the generic word then keeps the sentences whole.
    const std::string engine = status.engineName.empty() ? "RIME" : status.engineName;
    const std::string place = name + " (" + frontend.userDataDir().string() + ")";
    switch (status.state) {
    case State::notInstalled:
        // The one state that names the frontend without its RIME folder.
        return name + " runs without its RIME engine (install " + enginePackage(frontend) + ")";
    case State::notRunning:
        return place + ", not running";
    case State::engineDisabled:
        return place + ", engine " + engine + " not enabled (run `tovi register --enable`)";
    case State::notAnswering:
        return place + ", not answering (restart " + name + ")";
    case State::needsRestart:
        return place + ", engine " + engine + " not loaded until " + name + " restarts";
    case State::engineEnabled:
        // Leaves the switch for the plain "enabled" line after it.
        break;
    }
    return place + ", engine " + engine + " enabled";
}

std::string inputMethodReasonText(const FrontendStatus& status) {
    using Reason = FrontendStatus::Reason;
    if (!status.frontend) return {};
    switch (status.reason) {
    // Ends at the empty string below, which `tovi doctor` takes as nothing to add.
    case Reason::none: break;
    case Reason::session:
        return "the framework the session's applications use (" + RimeFrontend::sessionVariablesText() + ")";
    case Reason::onlyOneRuns:
        return "the only framework running";
    case Reason::bothRun:
        // Shares its order of preference with namedBoth below; the two differ in whether the
        // session's variables name neither framework or both.
        return "the first of the two running, Fcitx 5 before IBus (the session's input-method variables name neither)";
    case Reason::installed:
        return "the installed framework, Fcitx 5 before IBus (none runs)";
    case Reason::fcitxAnswersForIBus:
        return "the framework answering for IBus, which the session's applications use (" +
               RimeFrontend::sessionVariablesText() + "): Fcitx 5 through its IBus frontend, no IBus daemon runs";
    case Reason::namedBoth:
        return "the first of the two running, Fcitx 5 before IBus (the session's input-method variables name both: " +
               RimeFrontend::sessionVariablesText() + ")";
    }
    return {};
}

} // namespace tovi
