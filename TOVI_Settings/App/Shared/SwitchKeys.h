#pragma once

#include <QString>

#include <optional>

namespace tovi {

class SettingsStore;

// The keys that switch the primary schema's options while typing, as its last
// deploy binds them and as the texts name them ("Ctrl+Shift+4"). A key is
// absent where the deployed schema binds none, and all are before a deploy.
struct SwitchKeys {
    std::optional<QString> punctuation;  // toggles "ascii_punct"
    std::optional<QString> script;       // toggles the switch of the schema's script converter
    std::optional<QString> menu;         // opens the schema menu, whose switches include both

    static SwitchKeys deployed(const SettingsStore& store);

    // "按 Ctrl+. 切换" with the toggle key, else "在方案选单（Ctrl+`）里切换";
    // nothing without either.
    static std::optional<QString> howToSwitch(const std::optional<QString>& toggle, const std::optional<QString>& menu);
};

} // namespace tovi
