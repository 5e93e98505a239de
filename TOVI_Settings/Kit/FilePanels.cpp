/*
 * Asks the user for a folder, a file to save or a file to open, through replaceable function
 * objects. Callers go through chooseFolder, saveFile and openFile, which start out as the dialog
 * functions here. Each of those sets up a QFileDialog on the stack and hands it to selectedPath,
 * which shows it and blocks until it is closed. Replacing one of the objects affects later calls
 * everywhere, until resetToDialogs restores all three.
 */
#include "TOVI_Settings/Kit/FilePanels.h"

#include "TOVI_Settings/Kit/SheetFrame.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QSplitter>

namespace tovi::FilePanels {
namespace {

// An application bundle is a folder on this platform; the chooser calls it
// what it is.
class BundleAwareIcons : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir() && info.suffix() == QLatin1String("app")) return QStringLiteral("应用程序");
        return QFileIconProvider::type(info);
    }
};

// Shown as a sheet of the window it serves, wide enough for its columns, its
// side bar wide enough for the places' names.
std::optional<QString> selectedPath(QFileDialog& dialog) {
    dialog.resize(760, 480);
    // The two sizes add up to the dialog's 760. The splitter is looked up by its object name, and
    // without one the step is skipped.
    if (auto* places = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) places->setSizes({170, 590});
    SheetFrame::attach(&dialog);
    // Cancelling and accepting without a selection give the same empty result.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> chooseFolderDialog(QWidget* parent, const QString& start, const QString& prompt,
                                          const QString& message) {
    QFileDialog dialog(parent, message, start);
    // The dialog does not own its icon provider, so this object has to live until selectedPath has
    // returned.
    BundleAwareIcons icons;
    dialog.setIconProvider(&icons);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // An empty prompt leaves the dialog's own button text.
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, prompt);
    return selectedPath(dialog);
}

std::optional<QString> saveFileDialog(QWidget* parent, const QString& proposedName, const QString& filter,
                                      const QString& message) {
    QFileDialog dialog(parent, message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // For "*.zip" this yields "zip". The filter has to be a bare pattern: "Archive (*.zip)" would
    // yield "zip)".
    dialog.setDefaultSuffix(QFileInfo(filter).suffix());
    dialog.selectFile(proposedName);
    return selectedPath(dialog);
}

std::optional<QString> openFileDialog(QWidget* parent, const QString& start, const QStringList& filters,
                                      const QString& prompt, const QString& message) {
    QFileDialog dialog(parent, message, start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, prompt);
    return selectedPath(dialog);
}

} // namespace

ChooseFolder chooseFolder = chooseFolderDialog;
SaveFile saveFile = saveFileDialog;
OpenFile openFile = openFileDialog;

void resetToDialogs() {
    chooseFolder = chooseFolderDialog;
    saveFile = saveFileDialog;
    openFile = openFileDialog;
}

} // namespace tovi::FilePanels
