#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <QString>
#include <optional>

namespace tovi {

class Notice;
class SettingsModel;

// The notice of a pane or section whose settings no desktop RIME frontend
// reads. While the workspace is the folder of one, it says by the frontend's
// name that they have no effect; the controls stay usable, since the values
// are kept, synced and backed up.
namespace FrontendNotice {

// The frontend whose folder the workspace is: a question of the folder's
// path, asked of no bus, so the UI thread may ask it.
std::optional<RimeFrontend> reader(const SettingsModel& model);
// The frontend the user types with: the reader, else, in a folder of TOVI's
// or the user's own, the frontend installed (which reads its own folder).
// Nothing only where no frontend is installed. Asked of no bus.
std::optional<RimeFrontend> typingWith(const SettingsModel& model);
// "使用 Fcitx 5 时这些设置不起作用，…", naming `what` in place of "这些设置".
QString text(const RimeFrontend& frontend, const QString& what = QStringLiteral("这些设置"));
// Nothing while the workspace is no frontend's. With `theme`, for the
// candidate window's look, Fcitx 5's notice offers its own theme settings.
Notice* make(SettingsModel& model, const QString& what = QStringLiteral("这些设置"), bool theme = false);

} // namespace FrontendNotice

} // namespace tovi
