#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/PaneColumn.h"
#include "TOVICore/Packages/CustomPhrases.h"

#include <QMenu>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace tovi {

class ElidedLabel;
class LabelButton;
class PhraseListModel;
class SettingsModel;
class StatusLabel;
class ThemeLabel;

// The "phrases" pane: the phrases of one phrase table at a time, edited in the
// model's copy (add, delete, search) and saved on demand; switching tables and
// importing save pending edits first. The selection is a set of phrase ids
// held by the pane, kept across refreshes.
class PhrasesView : public PaneColumn {
public:
    explicit PhrasesView(SettingsModel& model, QWidget* parent = nullptr);

    // "双拼（double_pinyin.txt） · a、b": the kind, the file and the schemas.
    static QString tableTitle(const PhraseTable& table);
    // Whether a phrase is shown for the search text: its text holds the search
    // in any case, or its code holds the search in lower case.
    static bool matches(const CustomPhrases::Phrase& phrase, const QString& search);

    const QSet<QString>& selection() const { return selection_; }

    QComboBox* tablePicker() const { return picker_; }
    QToolButton* importButton() const { return import_; }
    QAction* squirrelImportAction() const { return squirrelImport_; }
    QAction* fileImportAction() const { return fileImport_; }
    StatusLabel* notice() const { return notice_; }
    ThemeLabel* noticeText() const { return noticeText_; }
    QLineEdit* textField() const { return newText_; }
    QLineEdit* codeField() const { return newCode_; }
    QLineEdit* searchField() const { return search_; }
    LabelButton* addButton() const { return add_; }
    // Shown while the text or the code holds a control character.
    StatusLabel* unsafeWarning() const { return unsafeWarning_; }
    QTableView* table() const { return table_; }
    PhraseListModel* listModel() const { return list_; }
    ElidedLabel* footer() const { return footer_; }
    QPushButton* deleteSelectedButton() const { return deleteSelected_; }
    QPushButton* saveButton() const { return save_; }
    QAction* saveAction() const { return saveAction_; }
    // The context menu's deletion: the selection when the row is in it, else the row alone.
    void deleteFromContextMenu(int row);
    // The table's context menu while it is open.
    QMenu* contextMenu() const { return contextMenu_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySymbols();
    void refresh();
    void showPhrases();
    QModelIndex makeCurrent(const std::string& id, int column);
    void switchTable(int index);
    void addPhrase();
    void deletePhrases(const QSet<QString>& ids);
    void chooseFile();
    void openContextMenu(const QPoint& position);
    void openContextMenuOnCurrentRow();
    QMenu* showContextMenu(int row, const QPoint& globalPosition);
    static bool isContextMenuKey(const QEvent* event);
    void selectionChanged();
    void updateAddButton();
    // The ids of the rows the menu acts on when opened on this row.
    QSet<QString> menuTargets(int row) const;

    SettingsModel& model_;
    QSet<QString> selection_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
    bool selecting_ = false;  // the pane itself is selecting rows

    QComboBox* picker_;
    QToolButton* import_;
    QAction* squirrelImport_;
    QAction* fileImport_;
    StatusLabel* notice_;
    ThemeLabel* noticeText_;
    QLineEdit* newText_;
    QLineEdit* newCode_;
    QLineEdit* search_;
    LabelButton* add_;
    StatusLabel* unsafeWarning_;
    QTableView* table_;
    PhraseListModel* list_;
    ElidedLabel* footer_;
    QPushButton* deleteSelected_;
    QPushButton* save_;
    QAction* saveAction_;
    QPointer<QMenu> contextMenu_;
};

} // namespace tovi
