#pragma once

namespace tovi {

// Whether the desktop asks applications to reduce motion: GNOME's "Reduce
// animation" (org.gnome.desktop.interface enable-animations off). Without that
// schema, motion is allowed.
bool systemReducesMotion();

} // namespace tovi
