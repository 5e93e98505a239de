#include "TOVI_Settings/Kit/SwitchListControl.h"

#include <QMenu>

namespace tovi {

namespace {
constexpr int widest = 300;
}

SwitchListControl::SwitchListControl(QStringList selected, QList<Switch> available,
                                     std::function<void(const QStringList&)> commit, QWidget* parent)
    : QToolButton(parent), selected_(std::move(selected)), available_(std::move(available)), commit_(std::move(commit)) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMenu(new QMenu(this));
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
        connect(action, &QAction::triggered, this, [this, name = option.name](bool on) { toggled(name, on); });
    }
    refresh();
}

void SwitchListControl::refresh() {
    for (QAction* action : menu()->actions()) action->setChecked(selected_.contains(action->objectName()));
    const QString full = label();
    setText(full);
    setToolTip(full);
    const int overhead = QToolButton::sizeHint().width() - fontMetrics().horizontalAdvance(full);
    if (QToolButton::sizeHint().width() > widest)
        setText(fontMetrics().elidedText(full, Qt::ElideRight, widest - overhead));
    setMaximumWidth(widest);
}

void SwitchListControl::toggled(const QString& name, bool on) {
    QStringList next = selected_;
    if (on) next.append(name);
    else next.removeAll(name);
    if (commit_) commit_(next);
    refresh();  // the menu shows the owner's value, not the toggle's own
}

} // namespace tovi
