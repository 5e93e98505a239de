#pragma once

#include "RimeKit/RimeContextSnapshot.h"
#include "RimeKit/RimeStatusSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovi {

class RimeEngine;

// One librime input session, made by RimeEngine::createSession() and confined to
// the main thread. Once the engine finalises or re-initialises librime, or
// cleans up all sessions, the session is invalidated for good: its calls then
// address session id 0, which librime never hands out.
class RimeSession {
public:
    ~RimeSession();
    RimeSession(const RimeSession&) = delete;
    RimeSession& operator=(const RimeSession&) = delete;

    std::uintptr_t id() const { return id_; }
    bool isInvalidated() const { return isInvalidated_; }
    bool isAlive() const;

    bool processKey(std::int32_t keysym, std::int32_t modifiers);
    // Keeps a modifier pressed and released alone from counting as a tap.
    void cancelModifierTap();
    bool simulate(const std::string& keySequence);

    // The committed text, consumed in librime.
    std::optional<std::string> consumeCommit();
    bool commitComposition();
    void clearComposition();

    std::string input() const;
    RimeContextSnapshot context() const;
    std::optional<RimeStatusSnapshot> status() const;

    void setOption(const std::string& name, bool value);
    bool option(const std::string& name) const;
    void setProperty(const std::string& name, const std::string& value);

    bool selectCandidate(int indexOnCurrentPage);
    bool highlightCandidate(int indexOnCurrentPage);
    bool deleteCandidate(int indexOnCurrentPage);
    bool changePage(bool backward);

    std::optional<std::string> currentSchema() const;
    bool selectSchema(const std::string& schemaID);
    std::string stateLabel(const std::string& option, bool state, bool abbreviated) const;

private:
    friend class RimeEngine;
    RimeSession(RimeEngine& engine, std::uintptr_t id);
    void invalidate() { isInvalidated_ = true; }
    std::uintptr_t effectiveID() const { return isInvalidated_ ? 0 : id_; }

    std::uintptr_t id_;
    RimeEngine& engine_;
    bool isInvalidated_ = false;
};

} // namespace tovi
