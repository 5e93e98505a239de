/*
 * Shows the enabled schemas in order and the remaining ones below, and turns button clicks into
 * new lists for the model. The static helpers compute a list without touching the workspace; the
 * click handlers feed them the current pending list and pass the result to setEnabledSchemas. The
 * model's revision signal then leads to a refresh, which reads the workspace again and builds
 * every row anew, so no row state survives a change.
 */
#include "TOVI_Settings/App/Input/SchemasView.h"

#include "TOVI_Settings/App/Input/SchemaRow.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>
#include <map>

namespace tovi {

namespace {

SymbolButton* iconButton(const QString& symbol, const QString& name, std::function<QColor()> color) {
    auto* button = new SymbolButton(symbol, std::move(color), 16);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

SchemasView::SchemasView(SettingsModel& model, QWidget* parent) : CardForm(parent), model_(model) {
    auto* header = new PaneHeader(QStringLiteral("输入方案"),
                                  QStringLiteral("启用与排序输入方案。第一个是默认方案，其余可在方案选单（Ctrl+Shift+`）中切换。"),
                                  QStringLiteral("character.book.closed"));
    addSection(QString(), {header});
    enabledSection_ = addSection(QStringLiteral("已启用"), {});
    enabledSection_->setObjectName(QStringLiteral("enabled"));
    availableSection_ = addSection(QStringLiteral("可用方案"), {});
    availableSection_->setObjectName(QStringLiteral("available"));
    // Runs directly, since no row exists yet whose click could be in progress. Both sections must
    // have been added before, because refresh fills them.
    refresh();
    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
}

std::optional<std::vector<std::string>> SchemasView::moved(std::vector<std::string> list, const std::string& id,
                                                           int offset) {
    const auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return std::nullopt;
    // The iterator difference is signed, so the sum with a negative offset can fall below zero and
    // be caught. For a, b, c, moving b by -1 gives b, a, c, while moving a by -1 yields target -1
    // and no list.
    const auto index = found - list.begin();
    const auto target = index + offset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(list.size())) return std::nullopt;
    std::swap(list[index], list[target]);
    return list;
}

// Drops every copy: a, b, a without a leaves b.
std::vector<std::string> SchemasView::removing(std::vector<std::string> list, const std::string& id) {
    std::erase(list, id);
    return list;
}

// An id already in the list stays where it is and is not added twice.
std::vector<std::string> SchemasView::enabling(std::vector<std::string> list, const std::string& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    return list;
}

// Works on the list as it is at the click. If the id has gone or already sits at that end, nothing
// is written.
void SchemasView::move(const std::string& id, int offset) {
    if (const auto list = moved(model_.store().pendingSchemas(), id, offset)) model_.setEnabledSchemas(*list);
}

void SchemasView::refresh() {
    const std::vector<std::string> enabled = model_.reader().pendingSchemas();
    const std::vector<SchemaInfo> available = SchemaDiscovery::available(model_.paths());
    // Holds pointers into available, which must therefore outlive the map and stay unchanged while
    // it is in use.
    std::map<std::string, const SchemaInfo*> lookup;
    for (const SchemaInfo& info : available) lookup.emplace(info.id, &info);  // the first entry of an id wins
    // An enabled id may have no schema file; it then has no info, and its row falls back to the
    // id.
    const auto infoOf = [&](const std::string& id) -> std::optional<SchemaInfo> {
        const auto found = lookup.find(id);
        if (found == lookup.end()) return std::nullopt;
        return *found->second;
    };

    QList<QWidget*> enabledRows;
    if (enabled.empty()) {
        auto* empty = new ThemeLabel(QStringLiteral("尚未启用任何方案"), Theme::font(TextStyle::body),
                                     &Theme::secondaryText);
        empty->setObjectName(QStringLiteral("empty"));
        enabledRows.append(empty);
    }
    const auto accent = [] { return Theme::accentText(); };
    for (size_t i = 0; i < enabled.size(); ++i) {
        const std::string& id = enabled[i];
        auto* buttons = new QWidget;
        auto* layout = new QHBoxLayout(buttons);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* up = iconButton(QStringLiteral("chevron.up"), QStringLiteral("上移"), accent);
        auto* down = iconButton(QStringLiteral("chevron.down"), QStringLiteral("下移"), accent);
        auto* remove = iconButton(QStringLiteral("minus.circle"), QStringLiteral("移除"), [] { return Theme::warning(); });
        // The first row has nothing above it and the last nothing below, so the buttons are
        // disabled where moved would return no list.
        up->setEnabled(i > 0);
        down->setEnabled(i + 1 < enabled.size());
        // Removing drops every copy, so a list of one id, however often, keeps it.
        remove->setEnabled(!removing(enabled, id).empty());
        // The handlers capture the id by value: the reference points into a list that is gone once
        // refresh returns, long before a click.
        connect(up, &QAbstractButton::clicked, this, [this, id] { move(id, -1); });
        connect(down, &QAbstractButton::clicked, this, [this, id] { move(id, +1); });
        // Each change starts from the list as it is now: one written elsewhere since it was drawn stays.
        connect(remove, &QAbstractButton::clicked, this,
                [this, id] { model_.setEnabledSchemas(removing(model_.store().pendingSchemas(), id)); });
        layout->addWidget(up);
        layout->addWidget(down);
        layout->addWidget(remove);
        enabledRows.append(new SchemaRow(infoOf(id), id, i == 0, buttons));
    }
    // The rows are replaced as a whole, so pointers to earlier ones must not be kept across a
    // refresh.
    setRows(enabledSection_, enabledRows);

    QList<QWidget*> availableRows;
    for (const SchemaInfo& info : available) {
        if (std::find(enabled.begin(), enabled.end(), info.id) != enabled.end()) continue;
        auto* enable = new QPushButton(QStringLiteral("启用"));
        // Copies the id for the same reason as above, as info belongs to a local list.
        connect(enable, &QPushButton::clicked, this,
                [this, id = info.id] { model_.setEnabledSchemas(enabling(model_.store().pendingSchemas(), id)); });
        availableRows.append(new SchemaRow(info, info.id, false, enable));
    }
    setRows(availableSection_, availableRows);
}

} // namespace tovi
