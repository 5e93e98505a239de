#pragma once

#include <rime_api.h>

namespace tovi {

// librime's deploy of a workspace (the installation record, the workspace's
// update, the user dictionaries' upgrade, the trash), with the schemas of the
// workspace's update built side by side, those with large tables each in a
// process of its own, at most `processes` at once. librime builds them one
// after the other; the schemas of a large setup, or every schema after a
// change to default.custom.yaml, take seconds that way. The same files come
// out, and the same answer.
//
// Call it in a process of its own that librime was initialised in, with its
// deployer loaded, on `traits`: it forks, and its children end with it.
bool deployWorkspaceInParallel(rime_api_t* api, const rime_traits_t& traits, unsigned processes);

} // namespace tovi
