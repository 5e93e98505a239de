/*
 * Edits the stored list of AI actions, with the feature flags as the single source: no copy of the
 * list is kept between calls. refresh() loads the flags, lets KeyedRows match one row to each
 * action id plus the menu row, and then fills the fields. The callbacks made in makeRow() change
 * the stored record through updateFeatures() and don't touch the widgets, so a change to the list
 * shows up with the next refresh(). The object names given in makeRow() are how refresh() finds
 * the fields.
 */
#include "TOVI_Settings/App/AI/CustomActionsSection.h"

#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/SymbolMenuButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/TOVIFeatures.h"
#include "TOVICore/Support/UUID.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

namespace {

const QString menuKey = QStringLiteral("menu");

// The first action with this id, or null. The pointer goes into the vector and is good until that
// changes, so it is looked up again inside each update.
TOVIFeatures::AIAction* action(TOVIFeatures& features, const std::string& id) {
    for (auto& action : features.aiActions)
        if (action.id == id) return &action;
    return nullptr;
}

} // namespace

CustomActionsSection::CustomActionsSection(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new KeyedRows(KeyedRows::Style::card)) {
    setObjectName(QStringLiteral("customActions"));
    setPlain(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows_);
    refresh();
}

const std::vector<std::pair<QString, QString>>& CustomActionsSection::presets() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first text is both the menu entry and the name stored with a new action.
    static const std::vector<std::pair<QString, QString>> presets{
        {QStringLiteral("更口语"), QStringLiteral("把这段话改得更口语、自然，像平时聊天那样，保持原意。")},
        {QStringLiteral("更礼貌"), QStringLiteral("把这段话改得更礼貌、得体，适合发给同事或客户，保持原意。")},
        {QStringLiteral("总结成一句"), QStringLiteral("用一句话概括这段话的要点。")},
        {QStringLiteral("修正错别字"), QStringLiteral("只修正错别字、标点和明显的语病，不要改动措辞和语气。")},
        {QStringLiteral("扩写"), QStringLiteral("在保持原意的前提下，把这段话扩写得更完整、更有条理。")},
    };
    return presets;
}

void CustomActionsSection::refresh() {
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    QStringList keys;
    for (const auto& stored : features.aiActions) keys << QString::fromStdString(stored.id);
    // Ids are unique in what the editor writes; a hand-edited file may repeat
    // one, and then its first action stands for all of them.
    keys.removeDuplicates();
    // Added after the duplicates are removed, so the menu row comes last, below the actions.
    keys << menuKey;
    rows_->update(keys, [this](const QString& key) { return makeRow(key); });
    // Runs over kept rows as well as new ones, so a stored change reaches a row that already
    // exists. The rows must have been updated first, or row() would have none for a new id.
    for (const QString& key : keys) {
        if (key == menuKey) continue;
        // Keys and actions come from the same load, which is why the result is used without a
        // check for the end. Loading the flags again in between would break that.
        const auto stored = std::find_if(features.aiActions.begin(), features.aiActions.end(),
                                         [&](const auto& a) { return a.id == key.toStdString(); });
        QWidget* row = rows_->row(key);
        // Depends on the names set in makeRow(); findChild() returns null for a name that is no
        // longer there.
        row->findChild<CommitTextField*>(QStringLiteral("actionName"))->setValue(QString::fromStdString(stored->name));
        row->findChild<CommitTextField*>(QStringLiteral("actionPrompt"))->setValue(QString::fromStdString(stored->prompt));
    }
}

QWidget* CustomActionsSection::makeRow(const QString& key) {
    if (key == menuKey) {
        addButton_ = new SymbolMenuButton(QStringLiteral("plus"), QStringLiteral("添加动作"));
        addButton_->setObjectName(QStringLiteral("addAction"));
        QMenu* menu = addButton_->menu();
        for (const auto& [name, prompt] : presets()) {
            // Each choice appends a record with a fresh id, so picking the same preset twice gives
            // two actions that are edited and deleted separately.
            menu->addAction(name, this, [this, name = name.toStdString(), prompt = prompt.toStdString()] {
                model_.updateFeatures([&](TOVIFeatures& features) {
                    features.aiActions.push_back({randomUUIDString(), name, prompt});
                });
            });
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("空白动作…"), this, [this] {
            // Starts with a placeholder name and an empty prompt, both to be filled in through the
            // new row's fields.
            model_.updateFeatures(
                [](TOVIFeatures& features) { features.aiActions.push_back({randomUUIDString(), "新动作", ""}); });
        });
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(addButton_);
        layout->addStretch();
        return row;
    }

    // The callbacks keep the id rather than an index or pointer, because the list they change is
    // not the one this row was made from and its order may differ.
    const std::string id = key.toStdString();
    auto* row = new QWidget;
    row->setObjectName(key);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    // Created empty; refresh() puts the stored name in right after the rows are updated.
    auto* name = new CommitTextField(QString(), QStringLiteral("名称（显示在快捷菜单里）"), 260, [this, id](const QString& typed) {
        model_.updateFeatures([&](TOVIFeatures& features) {
            // If the action has been deleted meanwhile, the typed text is dropped and no new
            // record is made.
            if (auto* found = action(features, id)) found->name = typed.toStdString();
        });
    });
    name->setObjectName(QStringLiteral("actionName"));
    name->setFixedWidth(220);
    auto* remove = new SymbolButton(QStringLiteral("trash"), &Theme::accentText, 15);
    remove->setObjectName(QStringLiteral("trash"));
    remove->setAccessibleName(QStringLiteral("删除"));
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        model_.updateFeatures([&](TOVIFeatures& features) {
            // Removes every record with the id, while an edit changes the first. In a hand-edited
            // list a, a, b one click on the row of a leaves b; removing just the first would bring
            // the row back with the second one's texts.
            std::erase_if(features.aiActions, [&](const auto& stored) { return stored.id == id; });
        });
    });
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addStretch();
    line->addWidget(remove, 0, Qt::AlignVCenter);
    column->addLayout(line);
    auto* prompt = new CommitTextField(QString(), QStringLiteral("提示词：告诉 AI 怎么处理这段文字"), CommitTextField::noLimit,
                                       [this, id](const QString& typed) {
                                           model_.updateFeatures([&](TOVIFeatures& features) {
                                               if (auto* found = action(features, id)) found->prompt = typed.toStdString();
                                           });
                                       });
    prompt->setObjectName(QStringLiteral("actionPrompt"));
    column->addWidget(prompt);
    return row;
}

} // namespace tovi
