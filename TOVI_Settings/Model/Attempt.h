#pragma once

#include "TOVICore/Support/FileError.h"

#include <exception>
#include <optional>
#include <string>

namespace tovi {

// What a worker of the thread pool brings back to the main thread: its value,
// or the user-facing description of the error it threw.
template <typename T>
struct Attempt {
    std::optional<T> value;
    std::string error;
};

template <typename Work>
auto attempt(Work work) -> Attempt<decltype(work())> {
    try {
        return {work(), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, userFacingDescription(error)};
    }
}

} // namespace tovi
