#pragma once

#include <string>
#include <string_view>

namespace tovi {

// The system log of the programs: journald entries carrying the subsystem
// "app.brelt.tovi" and a category as fields, or lines on standard error when
// there is no journal. Used sparingly; never for user data.
class Log {
public:
    enum class Level { debug, info, notice, error, fault };

    static constexpr std::string_view subsystem = "app.brelt.tovi";

    explicit Log(std::string category) : category_(std::move(category)) {}

    void write(Level level, std::string_view message) const;
    void debug(std::string_view message) const { write(Level::debug, message); }
    void info(std::string_view message) const { write(Level::info, message); }
    void notice(std::string_view message) const { write(Level::notice, message); }
    void error(std::string_view message) const { write(Level::error, message); }
    void fault(std::string_view message) const { write(Level::fault, message); }

    const std::string& category() const { return category_; }

private:
    std::string category_;
};

} // namespace tovi
