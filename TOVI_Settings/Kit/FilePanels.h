#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The file panels the panes open: replaceable, so tests answer them without a
// dialog. Each returns the chosen path, nothing when the user cancels. A
// panel's message becomes its window title.
namespace tovi::FilePanels {

using ChooseFolder = std::function<std::optional<QString>(QWidget* parent, const QString& start, const QString& prompt,
                                                          const QString& message)>;
// `filter` names the one kind of file saved ("*.zip"); its suffix is the default.
using SaveFile = std::function<std::optional<QString>(QWidget* parent, const QString& proposedName,
                                                      const QString& filter, const QString& message)>;
using OpenFile = std::function<std::optional<QString>(QWidget* parent, const QString& start, const QStringList& filters,
                                                      const QString& prompt, const QString& message)>;

extern ChooseFolder chooseFolder;
extern SaveFile saveFile;
extern OpenFile openFile;

// Puts the three file dialogs back.
void resetToDialogs();

} // namespace tovi::FilePanels
