#pragma once

#include "TOVI_Settings/Model/InputMethodSettings.h"

#include "TOVICore/Support/RimeFrontend.h"

#include <QString>

#include <string>

// The words the overview, the assistant's enabling step and the deploy status
// share about the desktop's RIME frontend.
namespace tovi::FrontendTexts {

// The Debian packages that make a frontend.
QString packages();
// The framework's own name for its RIME engine, as detected ("RIME" when it
// didn't say).
QString engineName(const FrontendStatus& status);
// The framework's name, "Fcitx 5" or "IBus".
QString frameworkName(const RimeFrontend& frontend);
// Which framework TOVI configures and why, in one sentence; empty when none.
QString whyInUse(const FrontendStatus& status);
// The key that switches input methods in the framework by default.
QString switchKey(RimeFrontend::Kind framework);
// The place in the settings where input methods are added, as their own menus name it.
QString settingsPlace(InputMethodSettings::Kind settings);
// How to add the engine there, step by step.
QString whereToAdd(InputMethodSettings::Kind settings, const QString& engine);
// A program's name as it stands between Chinese words: a space on a side only
// where the name ends in a Latin letter or digit there (" Fcitx 5 ", "鼠须管").
QString nameBetweenWords(const std::string& name);
// After a deploy of the folder of a frontend that wasn't running.
QString takesEffectAtNextStart(const std::string& framework);

} // namespace tovi::FrontendTexts
