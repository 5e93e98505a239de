/*
 * Gives each failure kind its English text and builds the errors through named factories, so a
 * config name comes only with configNotFound.
 */
#include "RimeKit/RimeError.h"

namespace tovi {

namespace {

std::string describe(RimeError::Kind kind, const std::string& configName) {
    switch (kind) {
    case RimeError::Kind::configNotFound:
        return "config '" + configName + "' could not be opened";
    case RimeError::Kind::notInitialized:
        return "librime is not initialized";
    case RimeError::Kind::sessionCreationFailed:
        return "failed to create a librime session";
    case RimeError::Kind::deployFailed:
        return "deployment failed; see the librime log for details";
    }
    // Reached only with a value outside the enumerators, as each of them returns above.
    return {};
}

} // namespace

// The base class is initialised before the members, so describe still reads the name that
// configName_ then takes by move.
RimeError::RimeError(Kind kind, std::string configName)
    : Error(describe(kind, configName)), kind_(kind), configName_(std::move(configName)) {}

RimeError RimeError::configNotFound(std::string name) { return {Kind::configNotFound, std::move(name)}; }
RimeError RimeError::notInitialized() { return {Kind::notInitialized, {}}; }
RimeError RimeError::sessionCreationFailed() { return {Kind::sessionCreationFailed, {}}; }
RimeError RimeError::deployFailed() { return {Kind::deployFailed, {}}; }

} // namespace tovi
