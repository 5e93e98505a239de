#pragma once

#include <QLoggingCategory>

namespace tovi {

// "app.brelt.tovi.panel": the candidate panel's diagnostics and timings.
Q_DECLARE_LOGGING_CATEGORY(panelLog)

// Warns when called off the main thread, where the panel's widgets must live.
void checkMainThread(const char* operation);

} // namespace tovi
