#pragma once

namespace tovi {

// Makes the accessibility actions of every checkable button (switches,
// checkboxes, segments) do what a click does. Qt's own toggles the button
// without a click, so a screen reader's "Toggle" changed the control on screen
// while the owner, who listens for clicks, wrote nothing. Call it before the
// QApplication is made: factories are asked in the order installed.
void installButtonAccessibility();

} // namespace tovi
