#pragma once

namespace tovi {

// Makes the accessibility actions of every checkable button (switches,
// checkboxes, segments) do what a click does. Qt's own toggles the button
// without a click, so a screen reader's "Toggle" changed the control on screen
// while the owner, who listens for clicks, wrote nothing. A tool button's
// actions open its menu, and an open menu or popover is an accessible child
// of the tool button or plain widget that owns it (PopupOwnerAccessible).
// Call it once the QApplication exists: the factory installed last is asked first, and the
// application installs Qt's own. A button's interface is made once and kept,
// possibly while it is being constructed: make it checkable first.
void installButtonAccessibility();

} // namespace tovi
