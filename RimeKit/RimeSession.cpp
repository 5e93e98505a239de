/*
 * Forwards session operations to librime's C function table and turns its records into values the
 * caller owns. A typical call checks that it is on the main thread, takes the table from the
 * engine, passes effectiveID() and copies the result before giving librime's memory back. The
 * helpers at the top choose between newer table members and their fallbacks. The destructor is the
 * exception to the thread check: it may run on another thread and then hands its work to the main
 * queue.
 */
#include "RimeKit/RimeSession.h"

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeKey.h"
#include "RimeKit/RimeText.h"

#include <rime_api.h>
#include <unicode/utf8.h>

#include <array>

namespace tovi {

namespace {

// librime 1.9 added these members to its table; the 1.8 series lacks them, so
// each is used only when the header declares it and the loaded library has it.
template <class Api>
concept HasHighlightCandidate = requires(Api& api) { api.highlight_candidate_on_current_page; };
template <class Api>
concept HasChangePage = requires(Api& api) { api.change_page; };
template <class Api>
concept HasAbbreviatedStateLabel = requires(Api& api) { api.get_state_label_abbreviated; };

// Being a template is what lets "if constexpr" drop the branch that names a missing member; in an
// ordinary function that branch would still have to compile. False means either that librime
// refused or that it has no such call.
template <class Api>
bool highlightCandidateOnCurrentPage(Api* api, RimeSessionId id, std::size_t index) {
    if constexpr (HasHighlightCandidate<Api>) {
        // The header may be newer than the loaded library, so the table is also checked at run
        // time before the pointer is called.
        if (RIME_API_AVAILABLE(api, highlight_candidate_on_current_page)) {
            return api->highlight_candidate_on_current_page(id, index);
        }
    }
    return false;
}

template <class Api>
bool changePageOf(Api* api, RimeSessionId id, bool backward) {
    if constexpr (HasChangePage<Api>) {
        if (RIME_API_AVAILABLE(api, change_page)) return api->change_page(id, backward);
    }
    // The pager handles the page keys the same way.
    return api->process_key(id, backward ? RimeKey::pageUp : RimeKey::pageDown, 0);
}

// Cuts after the first code point, not the first byte: for "中文" the offset moves from 0 to 3 and
// the result is "中". The macro steps over at least one byte, so empty text is answered before it.
std::string firstCharacter(const std::string& text) {
    if (text.empty()) return {};
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t offset = 0;
    U8_FWD_1(data, offset, static_cast<std::int32_t>(text.size()));
    return text.substr(0, offset);
}

// Prefers librime's own abbreviation, which a schema can define; without that call, the first
// character of the full label stands in for it.
template <class Api>
std::string stateLabelOf(Api* api, RimeSessionId id, const char* option, bool state, bool abbreviated) {
    if constexpr (HasAbbreviatedStateLabel<Api>) {
        if (RIME_API_AVAILABLE(api, get_state_label_abbreviated)) {
            const auto slice = api->get_state_label_abbreviated(id, option, state, abbreviated);
            if (!slice.str || slice.length < 1) return {};
            // The slice may be the front part of a longer string, so its length decides where the
            // text ends, not a zero byte.
            return decodedUTF8(std::string_view(slice.str, slice.length));
        }
    }
    if (!RIME_API_AVAILABLE(api, get_state_label)) return {};
    const std::string label = textFromCString(api->get_state_label(id, option, state));
    return abbreviated ? firstCharacter(label) : label;
}

} // namespace

// Keeps a reference to the engine, which must therefore outlive every session that has not been
// invalidated: the destructor still asks it for the table.
RimeSession::RimeSession(RimeEngine& engine, std::uintptr_t id) : id_(id), engine_(engine) {}

RimeSession::~RimeSession() {
    // An invalidated session is already gone from librime, so there is nothing left to destroy.
    if (isInvalidated_) return;
    RimeApi* api = engine_.api();
    const RimeSessionId id = id_;
    if (MainQueue::isMainThread()) {
        api->destroy_session(id);
    } else {
        // The table pointer and the id are captured by value because this object no longer exists
        // when the posted work runs.
        MainQueue::shared().post([api, id] { api->destroy_session(id); });
    }
}

bool RimeSession::isAlive() const {
    MainQueue::requireMainThread("RimeSession::isAlive");
    // The flag is tested first, so librime is not asked about an id that belonged to an earlier
    // run.
    return !isInvalidated_ && engine_.api()->find_session(id_);
}

bool RimeSession::processKey(std::int32_t keysym, std::int32_t modifiers) {
    MainQueue::requireMainThread("RimeSession::processKey");
    return engine_.api()->process_key(effectiveID(), keysym, modifiers);
}

// Sends a key that types nothing, so that librime sees another key between the modifier's press
// and its release. It has to be called before the release is passed on, and the result does not
// matter.
void RimeSession::cancelModifierTap() {
    MainQueue::requireMainThread("RimeSession::cancelModifierTap");
    engine_.api()->process_key(effectiveID(), RimeKey::voidSymbol, RimeKey::superMask);
}

bool RimeSession::simulate(const std::string& keySequence) {
    MainQueue::requireMainThread("RimeSession::simulate");
    return engine_.api()->simulate_key_sequence(effectiveID(), keySequence.c_str());
}

// An empty optional means that nothing was committed. Since librime hands a commit out once, a
// second call in a row gives no text, and the caller must keep what the first one returned.
std::optional<std::string> RimeSession::consumeCommit() {
    MainQueue::requireMainThread("RimeSession::consumeCommit");
    RimeApi* api = engine_.api();
    RIME_STRUCT(RimeCommit, commit);
    if (!api->get_commit(effectiveID(), &commit)) return std::nullopt;
    std::optional<std::string> text;
    // The text is copied here because free_commit releases the memory behind commit.text.
    if (commit.text) text = decodedUTF8(commit.text);
    api->free_commit(&commit);
    return text;
}

bool RimeSession::commitComposition() {
    MainQueue::requireMainThread("RimeSession::commitComposition");
    return engine_.api()->commit_composition(effectiveID());
}

void RimeSession::clearComposition() {
    MainQueue::requireMainThread("RimeSession::clearComposition");
    engine_.api()->clear_composition(effectiveID());
}

std::string RimeSession::input() const {
    MainQueue::requireMainThread("RimeSession::input");
    // The pointer belongs to librime, so the text is copied at once. Null becomes empty text,
    // which makes a missing session look the same as one without input.
    return textFromCString(engine_.api()->get_input(effectiveID()));
}

RimeContextSnapshot RimeSession::context() const {
    MainQueue::requireMainThread("RimeSession::context");
    RimeApi* api = engine_.api();
    RIME_STRUCT(RimeContext, record);
    if (!api->get_context(effectiveID(), &record)) return {};
    // The snapshot must be complete before free_context, as the record's strings and candidates
    // are released there. The raw input is fetched by a separate call and joined in.
    auto snapshot = RimeContextSnapshot::fromRecord(record, input());
    api->free_context(&record);
    return snapshot;
}

// Failure gives an empty optional, unlike context(), which falls back to a default snapshot.
std::optional<RimeStatusSnapshot> RimeSession::status() const {
    MainQueue::requireMainThread("RimeSession::status");
    RimeApi* api = engine_.api();
    RIME_STRUCT(RimeStatus, record);
    if (!api->get_status(effectiveID(), &record)) return std::nullopt;
    // The values are matched to the snapshot's fields by position. Seven of them are bools in a
    // row, so a changed order in the struct would still compile and silently swap states.
    RimeStatusSnapshot snapshot{textFromCString(record.schema_id),
                                textFromCString(record.schema_name),
                                bool(record.is_disabled),
                                bool(record.is_composing),
                                bool(record.is_ascii_mode),
                                bool(record.is_full_shape),
                                bool(record.is_simplified),
                                bool(record.is_traditional),
                                bool(record.is_ascii_punct)};
    api->free_status(&record);
    return snapshot;
}

void RimeSession::setOption(const std::string& name, bool value) {
    MainQueue::requireMainThread("RimeSession::setOption");
    engine_.api()->set_option(effectiveID(), name.c_str(), value);
}

bool RimeSession::option(const std::string& name) const {
    MainQueue::requireMainThread("RimeSession::option");
    return engine_.api()->get_option(effectiveID(), name.c_str());
}

void RimeSession::setProperty(const std::string& name, const std::string& value) {
    MainQueue::requireMainThread("RimeSession::setProperty");
    engine_.api()->set_property(effectiveID(), name.c_str(), value.c_str());
}

// The index counts from 0 within the page on show, not within the whole candidate list. A negative
// value would turn into a huge std::size_t in the cast.
bool RimeSession::selectCandidate(int indexOnCurrentPage) {
    MainQueue::requireMainThread("RimeSession::selectCandidate");
    return engine_.api()->select_candidate_on_current_page(effectiveID(), static_cast<std::size_t>(indexOnCurrentPage));
}

bool RimeSession::highlightCandidate(int indexOnCurrentPage) {
    MainQueue::requireMainThread("RimeSession::highlightCandidate");
    return highlightCandidateOnCurrentPage(engine_.api(), effectiveID(), static_cast<std::size_t>(indexOnCurrentPage));
}

bool RimeSession::deleteCandidate(int indexOnCurrentPage) {
    MainQueue::requireMainThread("RimeSession::deleteCandidate");
    return engine_.api()->delete_candidate_on_current_page(effectiveID(), static_cast<std::size_t>(indexOnCurrentPage));
}

bool RimeSession::changePage(bool backward) {
    MainQueue::requireMainThread("RimeSession::changePage");
    return changePageOf(engine_.api(), effectiveID(), backward);
}

std::optional<std::string> RimeSession::currentSchema() const {
    MainQueue::requireMainThread("RimeSession::currentSchema");
    // The buffer is bounded by its size when read back, so an id that filled all 256 bytes without
    // a zero byte would still end there.
    std::array<char, 256> buffer{};
    if (!engine_.api()->get_current_schema(effectiveID(), buffer.data(), buffer.size())) return std::nullopt;
    return textFromNullTerminated(buffer);
}

bool RimeSession::selectSchema(const std::string& schemaID) {
    MainQueue::requireMainThread("RimeSession::selectSchema");
    return engine_.api()->select_schema(effectiveID(), schemaID.c_str());
}

std::string RimeSession::stateLabel(const std::string& option, bool state, bool abbreviated) const {
    MainQueue::requireMainThread("RimeSession::stateLabel");
    return stateLabelOf(engine_.api(), effectiveID(), option.c_str(), state, abbreviated);
}

} // namespace tovi
