#pragma once

class QComboBox;

namespace tovi {

// Makes an item selected in the drop-down's list by a screen reader activate
// as a click would: the popup closes, the item becomes current and `activated`
// is emitted. Qt's combo box ignores such a selection, so its owner, who
// listens for `activated`, wrote nothing. The mouse and keys in the open list
// move its current item with the selection and keep working as before; the
// closed list's selection only changes through accessibility. Call it once the
// items' model is set.
void activateOnListSelection(QComboBox* picker);

} // namespace tovi
