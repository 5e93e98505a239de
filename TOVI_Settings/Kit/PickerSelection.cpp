/*
 * Turns a selection made in a combo box's list from outside into a full activation. The signals
 * are emitted by hand because setCurrentIndex alone doesn't emit `activated`.
 */
#include "TOVI_Settings/Kit/PickerSelection.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>

namespace tovi {

void activateOnListSelection(QComboBox* picker) {
    QAbstractItemView* list = picker->view();
    // A view gets a new selection model when its model is replaced, and this connection would stay
    // with the old one.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, picker,
                     [picker, list](const QItemSelection& selected) {
                         const QModelIndexList indexes = selected.indexes();
                         if (indexes.size() != 1) return;
                         const QModelIndex index = indexes.front();
                         const int row = index.row();
                         // In the open list the mouse and keys move the current item with the selection.
                         const bool movedInPopup = list->isVisible() && index == list->currentIndex();
                         // The parent and column checks keep out cells that aren't the picker's
                         // items, whose row number would name a different item.
                         if (movedInPopup || row == picker->currentIndex() || index.parent() != picker->rootModelIndex() ||
                             index.column() != picker->modelColumn())
                             return;
                         picker->hidePopup();
                         picker->setCurrentIndex(row);
                         emit picker->activated(row);
                         emit picker->textActivated(picker->itemText(row));
                     });
}

} // namespace tovi
