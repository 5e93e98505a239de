/*
 * Offers a retry by passing false to the model's deploy() on each click. It does not hide itself:
 * isWanted() reports whether the deploy state is failed, and the caller has to ask again after
 * that state changes.
 */
#include "TOVI_Settings/App/Shell/DeployButton.h"

#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QEvent>

namespace tovi {

DeployButton::DeployButton(SettingsModel& model, QWidget* parent) : QToolButton(parent), model_(model) {
    setText(QStringLiteral("重试"));
    setToolTip(QStringLiteral("完整重新部署（%1）").arg(shortcut().toString(QKeySequence::NativeText)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { model_.deploy(false); });
    refresh();
}

bool DeployButton::isWanted() const { return model_.deployState().kind == SettingsModel::DeployState::Kind::failed; }

void DeployButton::refresh() {
    setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), Theme::text(), 14));
}

void DeployButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The icon is drawn in one fixed text colour, so a change of appearance needs a new one.
    if (Theme::isAppearanceChange(event)) setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), Theme::text(), 14));
}

} // namespace tovi
