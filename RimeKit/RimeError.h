#pragma once

#include "TOVICore/Support/Error.h"

#include <string>

namespace tovi {

// Failures of the librime binding; descriptions are English texts.
class RimeError : public Error {
public:
    enum class Kind { configNotFound, notInitialized, sessionCreationFailed, deployFailed };

    static RimeError configNotFound(std::string name);
    static RimeError notInitialized();
    static RimeError sessionCreationFailed();
    static RimeError deployFailed();

    Kind kind() const noexcept { return kind_; }
    // The configuration name of configNotFound; empty for the other kinds.
    const std::string& configName() const noexcept { return configName_; }

    bool operator==(const RimeError& other) const noexcept {
        return kind_ == other.kind_ && configName_ == other.configName_;
    }

private:
    RimeError(Kind kind, std::string configName);

    Kind kind_;
    std::string configName_;
};

} // namespace tovi
