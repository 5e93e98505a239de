#include "TOVICore/Support/JSONNesting.h"

#include "TOVICore/Support/Cancellation.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovi {

using nlohmann::json;

namespace {

// nlohmann's own builder of values, with the depth bound and the cancellation
// checked as containers open and values arrive. (Its parse with a callback
// rescans the enclosing container at every close, which is quadratic in the
// number of siblings.)
class BoundedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<json>;

    BoundedBuilder(json& root, size_t maxDepth, const Cancellation* cancellation)
        : Base(root), maxDepth_(maxDepth), cancellation_(cancellation) {}

    bool null() { return step() && Base::null(); }
    bool boolean(bool value) { return step() && Base::boolean(value); }
    bool number_integer(number_integer_t value) { return step() && Base::number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return step() && Base::number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return step() && Base::number_float(value, text); }
    bool string(string_t& value) { return step() && Base::string(value); }
    bool key(string_t& value) { return step() && Base::key(value); }

    bool start_object(size_t length) { return open() && Base::start_object(length); }
    bool start_array(size_t length) { return open() && Base::start_array(length); }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

private:
    bool open() {
        if (depth_ >= maxDepth_)
            throw std::invalid_argument("JSON nested deeper than " + std::to_string(maxDepth_) + " levels");
        ++depth_;
        return step();
    }

    // Looks at the cancellation on the first event and every few thousand
    // after: often enough to stop at once, rarely enough to cost nothing.
    bool step() {
        if (cancellation_ && events_++ % 4096 == 0) cancellation_->throwIfCancelled();
        return true;
    }

    size_t maxDepth_;
    const Cancellation* cancellation_;
    size_t depth_ = 0;
    uint64_t events_ = 0;
};

} // namespace

json parseJSONNestedAtMost(std::string_view text, size_t maxDepth, const Cancellation* cancellation) {
    json value;
    BoundedBuilder builder(value, maxDepth, cancellation);
    json::sax_parse(text, &builder);
    return value;
}

} // namespace tovi
