#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <QString>
#include <optional>

namespace tovi {

class Notice;
class SettingsModel;

// The notice of a pane or section whose settings only TOVI's own input method
// reads. While the workspace is the folder of a desktop RIME frontend, which
// doesn't read them, it says so by the frontend's name; the controls stay
// usable, since the values are kept, synced and backed up.
namespace FrontendNotice {

// The frontend whose folder the workspace is: a question of the folder's
// path, asked of no bus, so the UI thread may ask it.
std::optional<RimeFrontend> reader(const SettingsModel& model);
// "Fcitx 5 不读取这些设置：…", naming `what` in place of "这些设置".
QString text(const RimeFrontend& frontend, const QString& what = QStringLiteral("这些设置"));
// Nothing while the workspace is no frontend's. With `theme`, for the
// candidate window's look, Fcitx 5's notice offers its own theme settings.
Notice* make(SettingsModel& model, const QString& what = QStringLiteral("这些设置"), bool theme = false);

} // namespace FrontendNotice

} // namespace tovi
