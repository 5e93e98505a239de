#include "TOVI_Settings/Model/InputMethodSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tovi {

std::optional<InputMethodSettings> InputMethodSettings::find() {
    struct Candidate {
        Kind kind;
        const char* program;
        std::vector<std::string> arguments;
    };
    static const std::vector<Candidate> candidates{
        {Kind::gnome, "gnome-control-center", {"keyboard"}},
        {Kind::fcitx5, "fcitx5-configtool", {}},
        {Kind::fcitx5, "fcitx5-config-qt", {}},
        {Kind::fcitx, "fcitx-configtool", {}},
        {Kind::ibus, "ibus-setup", {}},
    };
    for (const Candidate& candidate : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (!path.isEmpty()) return InputMethodSettings{candidate.kind, path.toStdString(), candidate.arguments};
    }
    return std::nullopt;
}

bool InputMethodSettings::open() const {
    QStringList list;
    for (const std::string& argument : arguments) list.append(QString::fromStdString(argument));
    return QProcess::startDetached(QString::fromStdString(program), list);
}

} // namespace tovi
