#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovi {

class Cancellation;

// Reads JSON text from outside in one pass, building only the values the
// reader asks for and passing over the rest without building it, so that a
// text of any shape costs time linear in its length and little memory. A
// subclass says, as each value starts, whether to build it whole, to walk into
// it (an object or array: its members or elements are asked about in turn) or
// to skip it.
class JSONPicker {
public:
    // A member's name, or an element's index.
    using Step = std::variant<std::string, size_t>;
    // The steps from the root to a value; the root's path is empty.
    using Path = std::vector<Step>;
    using Kind = nlohmann::json::value_t;

    enum class Choice { build, enter, skip };

    // Reads the whole text. Text that isn't JSON throws nlohmann's
    // parse_error; arrays and objects nested more than `maxDepth` levels deep
    // are refused before they are read (std::invalid_argument), built or not;
    // when `cancellation` is cancelled the read stops soon and throws
    // Cancelled. What choose(), take() and leave() throw ends the read too.
    void read(std::string_view text, size_t maxDepth, const Cancellation* cancellation = nullptr);

protected:
    ~JSONPicker() = default;

    // Asked as a value of the kind starts at `path`, outside any value being
    // built or skipped. `enter` skips a scalar.
    virtual Choice choose(const Path& path, Kind kind) = 0;
    // A value that choose() asked to build, once it is complete.
    virtual void take(const Path& path, nlohmann::json value);
    // An object or array walked into has ended.
    virtual void leave(const Path& path);

private:
    class Router;
};

} // namespace tovi
