/*
 * Shows a set of names as checkable menu items and as the button's text. A toggle builds the next
 * set from selected_ and hands it to commit_; selected_ itself changes in setSelected(), and
 * refresh() then sets the items to match. The object name of an item ties it to its switch.
 */
#include "TOVI_Settings/Kit/SwitchListControl.h"

#include <QMenu>
#include <QSignalBlocker>

namespace tovi {

namespace {
constexpr int widest = 300;
}

SwitchListControl::SwitchListControl(QStringList selected, QList<Switch> available,
                                     std::function<void(const QStringList&)> commit, QWidget* parent)
    : PullDownButton(parent), selected_(std::move(selected)), available_(std::move(available)),
      commit_(std::move(commit)) {
    setMaximumWidth(widest);
    rebuildMenu();
}

void SwitchListControl::setSelected(const QStringList& selected) {
    selected_ = selected;
    refresh();
}

void SwitchListControl::setAvailable(const QList<Switch>& available) {
    available_ = available;
    rebuildMenu();
}

QString SwitchListControl::label() const {
    QStringList titles;
    for (const Switch& option : available_)
        if (selected_.contains(option.name)) titles.append(option.title);
    return titles.isEmpty() ? QStringLiteral("未选择") : titles.join(QStringLiteral("、"));
}

void SwitchListControl::rebuildMenu() {
    menu()->clear();
    for (const Switch& option : available_) {
        QAction* action = menu()->addAction(option.title);
        action->setObjectName(option.name);
        action->setCheckable(true);
        // Toggled, not triggered: a screen reader's toggle of the item doesn't trigger it.
        connect(action, &QAction::toggled, this, [this, name = option.name](bool on) { toggled(name, on); });
    }
    refresh();
}

void SwitchListControl::refresh() {
    for (QAction* action : menu()->actions()) {
        // setChecked() emits toggled, which would call commit_ again from within a refresh.
        const QSignalBlocker quiet(action);
        action->setChecked(selected_.contains(action->objectName()));
    }
    setText(label());
    // The tooltip gives the whole list where the button has to shorten it.
    setToolTip(label());
}

void SwitchListControl::toggled(const QString& name, bool on) {
    // Starts from all of selected_, so names without a menu item survive: with a and x selected,
    // switching b on commits a, x, b. Switching a name off removes its duplicates too.
    QStringList next = selected_;
    if (on) next.append(name);
    else next.removeAll(name);
    if (commit_) commit_(next);
    refresh();  // the menu shows the owner's value, not the toggle's own
}

} // namespace tovi
