#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include "TOVICore/Features/Snippets.h"

#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace tovi {

class KeyedRows;
class SettingsModel;
class SymbolMenuButton;

// The snippets pane: the quick menu's snippet categories in key order, each
// with its items, and the presets to start new ones. The file is the only
// state: every edit loads "tovi/snippets.json", changes it, saves it (also
// when nothing changed) and moves the model's revision; the pane then shows
// the file again, keeping the rows that stay so a field being edited keeps
// what is typed.
class SnippetsView : public CardForm {
public:
    explicit SnippetsView(SettingsModel& model, QWidget* parent = nullptr);

    // The quick-menu key of the category at this position: "1" … "9", "0", then "·".
    static QString badge(int index);

    QMenu* addMenu() const;

private:
    void edit(const std::function<void(Snippets&)>& change);
    void addCategory(const std::string& name, bool ownName);
    void refresh();
    QWidget* makeCategory(const QString& id);

    SettingsModel& model_;
    QWidget* emptySection_;
    KeyedRows* categories_;
    SymbolMenuButton* addButton_;
    // The category just added, to take the focus once it is shown.
    struct AddedCategory {
        QString id;
        bool ownName;
    };
    std::optional<AddedCategory> added_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
};

} // namespace tovi
