/*
 * Edits the phrases of one table at a time. The model holds the phrases; adding and deleting hand
 * it a changed copy and mark it dirty, and saving is a separate step. Model signals lead to
 * refresh(), which updates the controls and ends in showPhrases(), where the search decides which
 * rows the list gets. The selection is kept in selection_ as phrase ids, because rows change with
 * each search or reload; showPhrases() carries it to the table and selectionChanged() carries the
 * user's choice back, with selecting_ telling the two apart.
 */
#include "TOVI_Settings/App/Phrases/PhrasesView.h"

#include "TOVI_Settings/App/Phrases/PhraseListModel.h"
#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/StatusLabel.h"
#include "TOVI_Settings/Kit/TabLeaves.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/TextTint.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVICore/Support/BaseDirectories.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVICore/Workspace/TOVIPaths.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tovi {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QString pathText(const fs::path& path) { return QString::fromStdString(path.string()); }

} // namespace

// Builds the widgets first, then the connections, then takes in the file's changes, and calls
// refresh() last, when everything it touches exists.
PhrasesView::PhrasesView(SettingsModel& model, QWidget* parent)
    : PaneColumn(false, new QWidget, parent), model_(model) {
    auto* header = new PaneHeader(QStringLiteral("自定义短语"),
                                  QStringLiteral("置顶的词条：邮箱、手机号、常用签名……编码可以任意起，不限于拼音。"),
                                  QStringLiteral("text.quote"));

    auto* pickerLabel = new QLabel(QStringLiteral("短语表"));
    picker_ = new QComboBox;
    picker_->setMaximumWidth(360);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerLabel->setBuddy(picker_);
    import_ = new QToolButton;
    import_->setText(QStringLiteral("导入"));
    import_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    import_->setPopupMode(QToolButton::InstantPopup);
    // The icon is coloured when it is made, so it is set here and again in changeEvent() when the
    // appearance changes.
    applySymbols();
    auto* importMenu = new QMenu(import_);
    // The first entry starts without text because refresh() names the program it would import
    // from.
    squirrelImport_ = importMenu->addAction(QString());
    fileImport_ = importMenu->addAction(QStringLiteral("从文件导入…"));
    import_->setMenu(importMenu);
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(10);
    tableRow->addWidget(pickerLabel);
    tableRow->addWidget(picker_, 1);
    tableRow->addStretch();
    tableRow->addWidget(import_);

    notice_ = new StatusLabel(QStringLiteral("checkmark.circle"), QString(), Theme::font(TextStyle::callout),
                              &Theme::success);
    noticeText_ = notice_->label();

    newText_ = new QLineEdit;
    newText_->setPlaceholderText(QStringLiteral("词条"));
    newText_->setAccessibleName(QStringLiteral("词条"));
    newText_->setMinimumWidth(200);
    newCode_ = new QLineEdit;
    newCode_->setPlaceholderText(QStringLiteral("编码"));
    newCode_->setAccessibleName(QStringLiteral("编码"));
    newCode_->setFixedWidth(140);
    add_ = new LabelButton(QStringLiteral("添加"), QStringLiteral("plus"));
    unsafeWarning_ = new StatusLabel(QStringLiteral("exclamationmark.triangle"),
                                     QStringLiteral("词条和编码不能含有控制字符或看不见的格式字符（换行、制表符、方向控制符、零宽字符等）"),
                                     Theme::font(TextStyle::caption), &Theme::warning);
    unsafeWarning_->setObjectName(QStringLiteral("unsafeWarning"));
    unsafeWarning_->hide();
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("搜索"));
    search_->setAccessibleName(QStringLiteral("搜索"));
    search_->setFixedWidth(180);
    search_->setClearButtonEnabled(true);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    addRow->addWidget(newText_, 1);
    addRow->addWidget(newCode_);
    addRow->addWidget(add_);
    addRow->addStretch();
    addRow->addWidget(search_);

    list_ = new PhraseListModel(this);
    table_ = new QTableView;
    // The model goes in before the header is set up and before selectionModel() is connected: the
    // column modes need sections that exist, and setModel() gives the table a new selection model.
    table_->setModel(list_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setAlternatingRowColors(true);
    table_->setAccessibleName(QStringLiteral("短语列表"));
    table_->setShowGrid(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionResizeMode(PhraseListModel::text, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(PhraseListModel::code, QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(PhraseListModel::weight, QHeaderView::Fixed);
    table_->setColumnWidth(PhraseListModel::code, 140);
    table_->setColumnWidth(PhraseListModel::weight, 60);
    letTabLeave(table_);  // the arrow keys move within it
    // A right click opens the menu without touching the selection (see
    // openContextMenu); the Menu key and Shift+F10 open it on the current row.
    table_->viewport()->installEventFilter(this);
    table_->installEventFilter(this);

    footer_ = new ElidedLabel(Qt::ElideMiddle);
    footer_->setFont(Theme::font(TextStyle::caption));
    tintText(footer_, &Theme::secondaryText);
    deleteSelected_ = new QPushButton(QStringLiteral("删除所选"));
    save_ = new ProminentButton(QStringLiteral("保存"));
    saveAction_ = new QAction(QStringLiteral("保存"), this);
    // The shortcut works while the focus is in this pane or one of its children, and the action
    // has to be added to the widget for that to take effect.
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(saveAction_);
    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(8);
    footerRow->addWidget(footer_, 1);
    footerRow->addWidget(deleteSelected_);
    footerRow->addWidget(save_);

    content()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);  // the table takes the height left
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(header);
    stack->addLayout(tableRow);
    stack->addWidget(notice_);
    stack->addLayout(addRow);
    stack->addWidget(unsafeWarning_);
    stack->addWidget(table_, 1);
    stack->addLayout(footerRow);

    // activated comes from the user's choice and not from setCurrentIndex(), so refilling the
    // picker in refresh() doesn't switch tables.
    connect(picker_, &QComboBox::activated, this, &PhrasesView::switchTable);
    activateOnListSelection(picker_);
    // Looks for the source again at the moment of the click, as the folders may have changed since
    // refresh() set the entry's text; if none is left, nothing happens.
    connect(squirrelImport_, &QAction::triggered, this, [this] {
        if (const auto source = ImportSource::first(model_.paths()))
            model_.importPhrases(source->folder / model_.phraseTable().fileName());
    });
    connect(fileImport_, &QAction::triggered, this, &PhrasesView::chooseFile);
    connect(newText_, &QLineEdit::textChanged, this, &PhrasesView::updateAddButton);
    connect(newCode_, &QLineEdit::textChanged, this, &PhrasesView::updateAddButton);
    connect(add_, &QPushButton::clicked, this, &PhrasesView::addPhrase);
    // Return in either field acts like the button, and obeys its enabled state so that an invalid
    // phrase isn't added from the keyboard.
    for (QLineEdit* field : {newText_, newCode_})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (add_->isEnabled()) addPhrase();
        });
    connect(search_, &QLineEdit::textChanged, this, &PhrasesView::showPhrases);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PhrasesView::selectionChanged);
    connect(table_, &QWidget::customContextMenuRequested, this, &PhrasesView::openContextMenu);
    // The ids are copied because deletePhrases() takes a reference, and selection_ is emptied
    // before the model changes, so that a rebuilt list finds no deleted ids in it and disables the
    // button.
    connect(deleteSelected_, &QPushButton::clicked, this, [this] {
        const QSet<QString> ids = selection_;
        selection_.clear();
        deletePhrases(ids);
    });
    connect(save_, &QPushButton::clicked, this, [this] { model_.savePhrases(); });
    connect(saveAction_, &QAction::triggered, this, [this] { model_.savePhrases(); });
    // The signals share one handler, so a change that emits several of them needs no order among
    // them: refresh() reads the whole state anew.
    for (auto changed : {&SettingsModel::revisionChanged, &SettingsModel::phrasesChanged,
                         &SettingsModel::phraseTableChanged, &SettingsModel::phrasesDirtyChanged,
                         &SettingsModel::phraseNoticeChanged})
        connect(&model_, changed, this, [this] { refreshSoon_.request(); });

    // What an editor or the tool wrote into the table meanwhile shows when the
    // pane opens and when the application comes back to the front.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) model_.takeInPhraseFileChanges();
    });
    // Comes before refresh() so that the first list is filled after the model has looked at the
    // file.
    model_.takeInPhraseFileChanges();

    updateAddButton();
    refresh();
}

// The name is searched for "double" first, so "custom_phrase_double" becomes "双拼", while "全拼"
// needs exactly "custom_phrase"; another name is shown as it is. Schemas "a" and "b" add " · a、b",
// and an empty list adds nothing.
QString PhrasesView::tableTitle(const PhraseTable& table) {
    QString kind;
    if (table.name.find("double") != std::string::npos) kind = QStringLiteral("双拼");
    else if (table.name == "custom_phrase") kind = QStringLiteral("全拼");
    else kind = text(table.name);
    QStringList schemas;
    for (const std::string& schema : table.schemas) schemas << text(schema);
    const QString suffix = schemas.isEmpty() ? QString() : QStringLiteral(" · ") + schemas.join(QStringLiteral("、"));
    return kind + QStringLiteral("（") + text(table.fileName()) + QStringLiteral("）") + suffix;
}

// The text is compared without regard to case. For the code the search is lowered instead, in
// keeping with addPhrase(), which stores codes in lower case: "YX" finds the code "yx01".
bool PhrasesView::matches(const CustomPhrases::Phrase& phrase, const QString& search) {
    if (search.isEmpty()) return true;
    return text(phrase.text).contains(search, Qt::CaseInsensitive) ||
           text(phrase.code).contains(search.toLower(), Qt::CaseSensitive);
}

void PhrasesView::changeEvent(QEvent* event) {
    PaneColumn::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applySymbols();
}

// Watches two objects, because mouse events go to the table's viewport while key presses go to the
// table itself.
bool PhrasesView::eventFilter(QObject* watched, QEvent* event) {
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    // Swallows the press, the release and the double click, by which the table would change its
    // selection. The context menu event is of another type and passes, so
    // customContextMenuRequested still comes.
    if (watched == table_->viewport() && mouse && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    // Consumes the event even if no row is current, so that the table doesn't handle it a second
    // time as a request of its own.
    if (watched == table_ && isContextMenuKey(event)) {
        openContextMenuOnCurrentRow();
        return true;
    }
    // Delete in the table is "删除所选".
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // Goes through the button, so that key and button share one handler and one enabled state;
        // the key is consumed even when there is nothing to delete.
        if (deleteSelected_->isEnabled()) deleteSelected_->click();
        return true;
    }
    return PaneColumn::eventFilter(watched, event);
}

// The Menu key, Shift+F10, or the context-menu request a desktop makes of them.
bool PhrasesView::isContextMenuKey(const QEvent* event) {
    // The type is checked before each cast. A context menu event made by the mouse gives false
    // here and is left to the table's custom menu policy.
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
           (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

// The menu acts on the rows it was opened for: the selection when opened on a
// selected row, else the row under the pointer; the selection stays as it is.
void PhrasesView::openContextMenu(const QPoint& position) {
    // The position is in the viewport's coordinates, as rowAt() expects; below the last row it
    // gives -1, and no menu opens.
    const int row = table_->rowAt(position.y());
    if (row < 0) return;
    showContextMenu(row, table_->viewport()->mapToGlobal(position));
}

// From the keyboard the menu opens below the current row, its first item active.
void PhrasesView::openContextMenuOnCurrentRow() {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return;
    // Scrolling comes first, because visualRect() depends on the scroll position and the menu is
    // to open at the visible cell.
    table_->scrollTo(current);
    const QRect cell = table_->visualRect(current);
    QMenu* menu = showContextMenu(current.row(), table_->viewport()->mapToGlobal(cell.bottomLeft()));
    // Relies on showContextMenu() adding at least one action, as constFirst() needs a list that
    // isn't empty.
    menu->setActiveAction(menu->actions().constFirst());
}

// The targets are fixed as ids when the menu opens and captured by value. popup() returns at once,
// so the list may be rebuilt while the menu is open, and a row number could by then mean another
// phrase.
QMenu* PhrasesView::showContextMenu(int row, const QPoint& globalPosition) {
    const QSet<QString> targets = menuTargets(row);
    auto* menu = new QMenu(this);
    // A menu is made for each opening and deletes itself when closed; otherwise they would pile up
    // as children of the pane.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            [this, targets] { deletePhrases(targets); });
    contextMenu_ = menu;
    menu->popup(globalPosition);
    return menu;
}

void PhrasesView::applySymbols() {
    import_->setIcon(Symbols::icon(QStringLiteral("square.and.arrow.down"), Theme::text(), 14));
}

void PhrasesView::refresh() {
    {
        // Emptying and refilling the picker changes its index several times; the blocker keeps
        // listeners from taking these for a choice.
        const QSignalBlocker blocker(picker_);
        picker_->clear();
        int current = -1;
        for (const PhraseTable& table : model_.reader().phraseTables()) {
            // Read before addItem(), the count is the index the new item is about to get: for the
            // third table it is 2. If no table matches, current stays -1 and the picker shows no
            // choice.
            if (table.id() == model_.phraseTable().id()) current = picker_->count();
            picker_->addItem(tableTitle(table), text(table.name));
        }
        picker_->setCurrentIndex(current);
    }
    // The first RIME folder of this machine to import from, when it has this table.
    const auto source = ImportSource::first(model_.paths());
    squirrelImport_->setText(source ? QStringLiteral("从") + FrontendTexts::nameBetweenWords(source->program) +
                                          QStringLiteral("的 RIME 目录导入（合并）")
                                    : QStringLiteral("从其他 RIME 目录导入（合并）"));
    std::error_code error;
    // The overload with an error code doesn't throw, so a folder that can't be read merely leaves
    // the entry disabled.
    squirrelImport_->setEnabled(source && fs::exists(source->folder / model_.phraseTable().fileName(), error));

    notice_->setVisible(model_.phraseNotice().has_value());
    noticeText_->setText(text(model_.phraseNotice().value_or("")));
    if (model_.phraseNoticeIsWarning()) notice_->setSymbol(QStringLiteral("exclamationmark.triangle"), &Theme::warning);
    else notice_->setSymbol(QStringLiteral("checkmark.circle"), &Theme::success);

    // Counts the whole table, not the rows the search leaves. The tooltip repeats the line because
    // the label cuts its middle when space is short.
    footer_->setText(QString::number(model_.phrases().phrases.size()) + QStringLiteral(" 条 · ") +
                     pathText(model_.store().phraseTableURL(model_.phraseTable())));
    footer_->setToolTip(footer_->text());
    // Button and shortcut follow the same flag, so neither can save when there are no pending
    // edits.
    save_->setEnabled(model_.phrasesDirty());
    saveAction_->setEnabled(model_.phrasesDirty());
    showPhrases();
}

// Lists the phrases the search lets through and selects those of the
// selection; the current row stays on its phrase while it is shown.
void PhrasesView::showPhrases() {
    // The current phrase is noted by id before the list is replaced, since the reset clears the
    // current cell and the row may move.
    const QModelIndex current = table_->currentIndex();
    const std::string currentID = current.isValid() ? list_->phrases()[static_cast<size_t>(current.row())].id : "";
    std::vector<CustomPhrases::Phrase> shown;
    for (const CustomPhrases::Phrase& phrase : model_.phrases().phrases)
        if (matches(phrase, search_->text())) shown.push_back(phrase);
    // Marks the changes up to the end of the rebuild as the program's own, so that
    // selectionChanged() leaves selection_ alone.
    selecting_ = true;
    list_->setPhrases(std::move(shown));
    QItemSelection selected;
    // Selects whole rows, from the first column to the last, gathered into one selection so that
    // the table is updated by a single call.
    for (int row = 0; row < list_->rowCount(); ++row)
        if (selection_.contains(text(list_->phrases()[static_cast<size_t>(row)].id)))
            selected.select(list_->index(row, 0), list_->index(row, list_->columnCount() - 1));
    table_->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    // The old index no longer belongs to a row, but the column number stored in it can still be
    // read.
    if (!currentID.empty()) makeCurrent(currentID, current.column());
    selecting_ = false;
    // Selected phrases hidden by the search count here as well, and "删除所选" deletes them along with
    // the visible ones.
    deleteSelected_->setEnabled(!selection_.isEmpty());
}

// Moves the table's current cell to the phrase's row, leaving the selection
// as it is; the cell, invalid when the phrase isn't shown.
QModelIndex PhrasesView::makeCurrent(const std::string& id, int column) {
    // A linear search over the shown rows, not the whole table, so a phrase filtered out by the
    // search gives the invalid index.
    const auto& shown = list_->phrases();
    const auto row = std::find_if(shown.begin(), shown.end(), [&](const CustomPhrases::Phrase& each) { return each.id == id; });
    if (row == shown.end()) return {};
    const QModelIndex index = list_->index(static_cast<int>(row - shown.begin()), column);
    table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    return index;
}

// Rows the search hides keep their place in the selection.
void PhrasesView::selectionChanged() {
    // Forgets the shown ids, then adds those now selected, so hidden ones are untouched. With a
    // and b selected and a search showing b and c, choosing c alone removes b and c, adds c, and
    // leaves a and c.
    if (selecting_) return;
    for (const CustomPhrases::Phrase& phrase : list_->phrases()) selection_.remove(text(phrase.id));
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selection_.insert(text(list_->phrases()[static_cast<size_t>(index.row())].id));
    deleteSelected_->setEnabled(!selection_.isEmpty());
}

// With a and b selected, a menu on a gives both, even if b is hidden, and a menu on c gives c
// alone. The row isn't checked here; callers have to pass one that is shown.
QSet<QString> PhrasesView::menuTargets(int row) const {
    const QString id = text(list_->phrases()[static_cast<size_t>(row)].id);
    if (selection_.contains(id)) return selection_;
    return {id};
}

// Does what the menu's entry does for a row without opening the menu, and ignores a row outside
// the list.
void PhrasesView::deleteFromContextMenu(int row) {
    if (row < 0 || row >= list_->rowCount()) return;
    deletePhrases(menuTargets(row));
}

// Works on a copy and hands it back whole, so the model sees one change however many phrases go.
// Ids that the table doesn't hold are ignored, and the dirty flag is set in either case.
void PhrasesView::deletePhrases(const QSet<QString>& ids) {
    CustomPhrases phrases = model_.phrases();
    std::erase_if(phrases.phrases, [&](const CustomPhrases::Phrase& phrase) { return ids.contains(text(phrase.id)); });
    model_.setPhrases(std::move(phrases));
    model_.setPhrasesDirty(true);
}

// The new phrase becomes the table's current row, in view; the focus goes back
// to the empty text field for the next one.
void PhrasesView::addPhrase() {
    CustomPhrases phrases = model_.phrases();
    // The phrase is made once and kept, because its id is needed below to find its row.
    const CustomPhrases::Phrase phrase(newText_->text().toStdString(), newCode_->text().toLower().toStdString());
    const bool appended = phrases.add(phrase);
    model_.setPhrases(std::move(phrases));
    model_.setPhrasesDirty(true);
    newText_->clear();
    newCode_->clear();
    newText_->setFocus(Qt::OtherFocusReason);
    // When add() reports that nothing was appended there is no new row to go to; the fields are
    // cleared all the same.
    if (!appended) return;
    // Fills the list directly, so that the new row is there to be made current without waiting for
    // a refresh by way of the model's signals.
    showPhrases();
    // A search that doesn't match the new phrase keeps it out of the list; the index is then
    // invalid and the table doesn't scroll.
    if (const QModelIndex added = makeCurrent(phrase.id, PhraseListModel::text); added.isValid()) table_->scrollTo(added);
}

void PhrasesView::updateAddButton() {
    const std::string text = newText_->text().toStdString();
    // Lowered as in addPhrase(), so that the check is made on the very phrase the button would
    // add.
    const std::string code = newCode_->text().toLower().toStdString();
    add_->setEnabled(CustomPhrases::Phrase(text, code).isValid());
    // The warning is separate from the validity check: it appears for suspect characters in either
    // part, and not merely because the phrase isn't valid yet.
    unsafeWarning_->setVisible(std::ranges::any_of(std::array{text, code}, [](const std::string& part) {
        return containsUnsafeControl(part) || containsInvisibleFormat(part);
    }));
}

// Pending edits go into the old table first; when they can't be saved the old
// table stays, with its edits (the failure is in lastError).
void PhrasesView::switchTable(int index) {
    // The choice is found by the name stored in the picker's item, not by its position, as this
    // list is read anew and may differ from the one the picker was filled from.
    const auto tables = model_.store().phraseTables();
    const QString name = picker_->itemData(index).toString();
    const auto chosen = std::find_if(tables.begin(), tables.end(),
                                     [&](const PhraseTable& table) { return text(table.name) == name; });
    // A table that has gone since the picker was filled is not switched to, and pending edits
    // aren't saved for it.
    if (chosen == tables.end()) return;
    if (model_.phrasesDirty()) {
        model_.savePhrases();
        // A flag still set after saving means that the save failed. refresh() then turns the
        // picker, which already shows the new choice, back to the table in use.
        if (model_.phrasesDirty()) {
            refresh();
            return;
        }
    }
    // loadPhrases() is given no table, so the model has to be told of the new one first. The dirty
    // check above comes before both, so that unsaved edits aren't replaced by the load.
    model_.setPhraseTable(*chosen);
    model_.loadPhrases();
}

// The panel starts in the folder of the first import source, or in the home folder without one; a
// cancelled panel imports nothing.
void PhrasesView::chooseFile() {
    const auto source = ImportSource::first(model_.paths());
    const auto file = FilePanels::openFile(this, pathText(source ? source->folder : BaseDirectories::home()),
                                           {QStringLiteral("*.txt *.tsv")}, QStringLiteral("导入"),
                                           QStringLiteral("选择 Rime 短语表（词条<Tab>编码<Tab>权重），重复的词条会自动跳过"));
    if (file) model_.importPhrases(file->toStdString());
}

} // namespace tovi
