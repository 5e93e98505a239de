#pragma once

#include "TOVI_Settings/Kit/DeferredRefresh.h"
#include "TOVI_Settings/Kit/CardForm.h"

#include <optional>
#include <string>
#include <vector>

namespace tovi {

class SettingsModel;

// The "schemas" pane: the enabled schemas in their order (the first is the
// default) with buttons to move and remove each, and the schemas that can
// still be enabled. Every change hands the whole new list to the model. Both
// lists are read from the workspace on every refresh.
class SchemasView : public CardForm {
public:
    explicit SchemasView(SettingsModel& model, QWidget* parent = nullptr);

    // The list with the first copy of the id swapped with its neighbour at the
    // offset; nothing when the id is absent or the neighbour lies outside.
    static std::optional<std::vector<std::string>> moved(std::vector<std::string> list, const std::string& id,
                                                         int offset);
    // The list without any copy of the id.
    static std::vector<std::string> removing(std::vector<std::string> list, const std::string& id);
    // The list with the id appended.
    static std::vector<std::string> enabling(std::vector<std::string> list, const std::string& id);

    QWidget* enabledSection() const { return enabledSection_; }
    QWidget* availableSection() const { return availableSection_; }

private:
    // Rebuilds both sections from the workspace.
    void refresh();
    // One refresh from the event loop: a button's click may be what changed the
    // model, and its row must outlive its own signal.
    void move(const std::string& id, int offset);

    SettingsModel& model_;
    QWidget* enabledSection_;
    QWidget* availableSection_;
    DeferredRefresh refreshSoon_{this, [this] { refresh(); }};
};

} // namespace tovi
