#include "TOVICore/Support/JSONPicker.h"

#include "TOVICore/Support/Cancellation.h"

#include <cstdint>
#include <stdexcept>

namespace tovi {

using nlohmann::json;

// nlohmann's parser events, routed by the picker's choices: values being built
// go to nlohmann's own builder, values being skipped only count their depth.
// The depth bound and the cancellation are checked as containers open and
// values arrive.
class JSONPicker::Router {
public:
    using string_t = json::string_t;

    Router(JSONPicker& picker, size_t maxDepth, const Cancellation* cancellation)
        : picker_(picker), maxDepth_(maxDepth), cancellation_(cancellation), builder_(built_) {}

    bool null() { return passing() || (building_ ? builder_.null() : offer(json(nullptr))); }
    bool boolean(bool value) { return passing() || (building_ ? builder_.boolean(value) : offer(json(value))); }
    bool number_integer(json::number_integer_t value) {
        return passing() || (building_ ? builder_.number_integer(value) : offer(json(value)));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return passing() || (building_ ? builder_.number_unsigned(value) : offer(json(value)));
    }
    bool number_float(json::number_float_t value, const string_t& text) {
        return passing() || (building_ ? builder_.number_float(value, text) : offer(json(value)));
    }
    bool string(string_t& value) {
        if (passing()) return true;
        if (building_) return builder_.string(value);
        // Only a string that is taken is copied.
        if (picker_.choose(path_, Kind::string) == Choice::build) picker_.take(path_, json(std::move(value)));
        advance();
        return true;
    }
    bool binary(json::binary_t& value) {
        return passing() || (building_ ? builder_.binary(value) : offer(json(std::move(value))));
    }

    bool key(string_t& name) {
        if (passing()) return true;
        if (building_) return builder_.key(name);
        path_.back() = std::move(name);
        return true;
    }

    bool start_object(size_t length) { return open(Kind::object, length); }
    bool start_array(size_t length) { return open(Kind::array, length); }
    bool end_object() { return close(Kind::object); }
    bool end_array() { return close(Kind::array); }

    // Called with nlohmann's parse_error, or out_of_range for a number too large.
    template <typename Exception>
    bool parse_error(size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    // Counts the event; true inside a value being skipped. Looks at the
    // cancellation on the first event and every few thousand after: often
    // enough to stop at once, rarely enough to cost nothing.
    bool passing() {
        if (cancellation_ && events_++ % 4096 == 0) cancellation_->throwIfCancelled();
        return skipping_ > 0;
    }

    // A scalar in a container walked into, or the root.
    bool offer(json value) {
        if (picker_.choose(path_, value.type()) == Choice::build) picker_.take(path_, std::move(value));
        advance();
        return true;
    }

    bool open(Kind kind, size_t length) {
        if (depth_ >= maxDepth_)
            throw std::invalid_argument("JSON nested deeper than " + std::to_string(maxDepth_) + " levels");
        ++depth_;
        if (passing()) {
            ++skipping_;
            return true;
        }
        if (!building_) {
            switch (picker_.choose(path_, kind)) {
            case Choice::skip:
                skipping_ = 1;
                return true;
            case Choice::enter:
                if (kind == Kind::array) path_.emplace_back(size_t{0});
                else path_.emplace_back(std::string());
                return true;
            case Choice::build:
                break;
            }
        }
        ++building_;
        return kind == Kind::array ? builder_.start_array(length) : builder_.start_object(length);
    }

    bool close(Kind kind) {
        --depth_;
        if (skipping_) {
            if (--skipping_ == 0) advance();
            return true;
        }
        if (building_) {
            const bool closed = kind == Kind::array ? builder_.end_array() : builder_.end_object();
            if (--building_ == 0) {
                picker_.take(path_, std::exchange(built_, json()));
                advance();
            }
            return closed;
        }
        path_.pop_back();
        picker_.leave(path_);
        advance();
        return true;
    }

    // Past a value: the next element of an array walked into has the next index.
    void advance() {
        if (!path_.empty())
            if (size_t* index = std::get_if<size_t>(&path_.back())) ++*index;
    }

    JSONPicker& picker_;
    size_t maxDepth_;
    const Cancellation* cancellation_;
    Path path_;  // of the next value, in the containers walked into
    json built_;
    nlohmann::detail::json_sax_dom_parser<json> builder_;
    size_t building_ = 0;  // containers open in the value being built
    size_t skipping_ = 0;  // containers open in the value being skipped
    size_t depth_ = 0;
    uint64_t events_ = 0;
};

void JSONPicker::read(std::string_view text, size_t maxDepth, const Cancellation* cancellation) {
    Router router(*this, maxDepth, cancellation);
    json::sax_parse(text, &router);
}

void JSONPicker::take(const Path&, nlohmann::json) {}

void JSONPicker::leave(const Path&) {}

} // namespace tovi
