#pragma once

#include <QIcon>

#include <filesystem>
#include <optional>

namespace tovi {

// The icon of an installed application: for a desktop entry its Icon, an
// absolute image file or a name in the icon theme; for a bundle the desktop's
// icon provider's. Nothing when it has none of its own (an entry without an
// Icon the theme knows; offscreen or under a bare X server, where a bundle
// gets the plain folder icon).
QIcon applicationIcon(const std::optional<std::filesystem::path>& application);

} // namespace tovi
