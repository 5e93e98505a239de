/*
 * A click only stores false under completedKey in the standard user defaults; the button opens
 * nothing itself and leaves the reaction to whoever reads that key.
 */
#include "TOVI_Settings/App/Input/RerunOnboardingButton.h"

#include "TOVI_Settings/Model/UserDefaults.h"

namespace tovi {

RerunOnboardingButton::RerunOnboardingButton(QWidget* parent)
    : LabelButton(QStringLiteral("新手引导"), QStringLiteral("sparkles.rectangle.stack"), parent) {
    setToolTip(QStringLiteral("重新运行首次启动的引导"));
    connect(this, &QPushButton::clicked, this,
            [] { UserDefaults::standard().setBool(QString::fromLatin1(completedKey), false); });
}

} // namespace tovi
