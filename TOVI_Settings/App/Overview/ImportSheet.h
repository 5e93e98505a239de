#pragma once

#include "TOVICore/Maintenance/SquirrelImporter.h"

#include <QDialog>

#include <filesystem>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace tovi {

class ElidedLabel;
class SettingsModel;

// The sheet that prepares the import of an existing RIME user folder: the
// source folder (another can be chosen), the importer's plan for it, and the
// button that closes the sheet and hands the folder to the model's import.
class ImportSheet : public QDialog {
public:
    ImportSheet(SettingsModel& model, std::filesystem::path source, QWidget* parent);

    // The text of a plan row.
    static QString rowText(const SquirrelImporter::Action& action);
    // A skipped entry's reason in Chinese (the core gives it in English); an
    // unknown reason as it is.
    static QString skipReason(const std::string& reason);

    const std::filesystem::path& source() const { return source_; }
    const std::vector<SquirrelImporter::Action>& plan() const { return plan_; }
    ElidedLabel* sourceLabel() const { return sourceLabel_; }
    QWidget* planRows() const { return rows_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* importButton() const { return import_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose();
    void setSource(std::filesystem::path source);
    // The source's path, or that none is chosen yet.
    QString sourceText() const;
    // The importer's plan for the source, synchronously; an error gives the empty plan.
    void refreshPlan();
    void updateImportButton();
    void startImport();

    SettingsModel& model_;
    std::filesystem::path source_;
    std::vector<SquirrelImporter::Action> plan_;
    ElidedLabel* sourceLabel_;
    QPushButton* choose_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPushButton* cancel_;
    QPushButton* import_;
};

} // namespace tovi
