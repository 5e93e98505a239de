#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <string>

namespace tovi {

// The input method as `tovi register` and `tovi doctor` report it: the
// desktop's RIME frontend, its RIME folder and whether its engine is enabled,
// in one line (without the "input method: " in front).
std::string inputMethodStatusText(const FrontendStatus& status);
// Why that frontend is the one, in one line; empty when there is none.
std::string inputMethodReasonText(const FrontendStatus& status);

} // namespace tovi
