#pragma once

class QAbstractItemView;

namespace tovi {

// Makes Tab and Shift+Tab (and Ctrl+Tab and Ctrl+Shift+Tab, as desktops use
// them to leave a control that keeps Tab) move the focus out of the table or
// list to the next or previous control, instead of from cell to cell: the
// arrow keys move within it. Qt's table view keeps Tab by default, so a
// keyboard user who entered it could never reach what follows.
void letTabLeave(QAbstractItemView* view);

} // namespace tovi
