#pragma once

#include <QIcon>

#include <filesystem>
#include <optional>

namespace tovi {

// The icon of an application bundle from the desktop's icon provider, or
// nothing when it has none of its own (no icon theme offscreen or under a bare
// X server, where a bundle gets the plain folder icon).
QIcon applicationIcon(const std::optional<std::filesystem::path>& bundle);

} // namespace tovi
