#pragma once

#include <string_view>

namespace tovi {

// The input method's own input sources.
namespace InputSourceReturn {

// The bundle identifier, also the input source's; its modes extend it with
// "." and a suffix ("app.brelt.inputmethod.tovi.hans").
inline constexpr std::string_view bundleID = "app.brelt.inputmethod.tovi";

bool isTOVI(std::string_view inputSourceID);

} // namespace InputSourceReturn

} // namespace tovi
