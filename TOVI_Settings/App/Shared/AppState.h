#pragma once

#include "TOVI_Settings/App/Shared/Pane.h"

#include <QObject>

namespace tovi {

// The window's shared state: the selected pane, which the sidebar, the menus,
// the show-pane notification and the panes' links all set.
class AppState : public QObject {
    Q_OBJECT

public:
    explicit AppState(Pane selection, QObject* parent = nullptr) : QObject(parent), selection_(selection) {}

    Pane selection() const { return selection_; }
    void setSelection(Pane selection) {
        if (selection == selection_) return;
        selection_ = selection;
        emit selectionChanged();
    }

signals:
    void selectionChanged();

private:
    Pane selection_;
};

} // namespace tovi
