#pragma once

#include <exception>
#include <string>

namespace tovi {

// Base of every component error. The description is the user-facing text
// (UTF-8) and what() returns the same text, so callers that turn errors into
// exit statuses or banners only need to catch tovi::Error.
class Error : public std::exception {
public:
    explicit Error(std::string description);

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

} // namespace tovi
