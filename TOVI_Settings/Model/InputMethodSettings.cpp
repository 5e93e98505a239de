/*
 * Picks the configuration program that fits an input method framework and launches it. find() asks
 * kindFor() for the kind, tries that kind's programs in order and returns the first one on PATH
 * together with its arguments. open() then starts exactly what find() stored, without looking it
 * up again.
 */
#include "TOVI_Settings/Model/InputMethodSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tovi {

InputMethodSettings::Kind InputMethodSettings::kindFor(RimeFrontend::Kind framework) {
    if (framework == RimeFrontend::Kind::fcitx5) return Kind::fcitx5;
    return onGnome() ? Kind::gnome : Kind::ibus;
}

std::optional<InputMethodSettings> InputMethodSettings::find(RimeFrontend::Kind framework) {
    struct Candidate {
        const char* program;
        std::vector<std::string> arguments;
    };
    std::vector<Candidate> candidates;
    switch (kindFor(framework)) {
    case Kind::gnome: candidates = {{"gnome-control-center", {"keyboard"}}}; break;
    // The order is the preference: the second program is looked up only when the first is not on
    // PATH.
    case Kind::fcitx5: candidates = {{"fcitx5-configtool", {}}, {"fcitx5-config-qt", {}}}; break;
    case Kind::ibus: candidates = {{"ibus-setup", {}}}; break;
    }
    for (const Candidate& candidate : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (!path.isEmpty())
            return InputMethodSettings{kindFor(framework), path.toStdString(), candidate.arguments};
    }
    return std::nullopt;
}

bool InputMethodSettings::open() const {
    QStringList list;
    for (const std::string& argument : arguments) list.append(QString::fromStdString(argument));
    // Detached, so the program outlives the settings application; true says only that it started.
    return QProcess::startDetached(QString::fromStdString(program), list);
}

} // namespace tovi
