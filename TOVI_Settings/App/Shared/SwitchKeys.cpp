/*
 * Reads the switching keys from the built configuration, not from the settings being edited. The
 * menu key comes from the default configuration, the other two from the primary schema, and each
 * found name is formatted for display. Whatever is missing leaves its field empty, and howToSwitch
 * then words what there is.
 */
#include "TOVI_Settings/App/Shared/SwitchKeys.h"

#include "TOVICore/Features/HotkeyFormatter.h"
#include "TOVICore/Workspace/SettingsStore.h"

namespace tovi {

namespace {

std::optional<QString> shown(const std::optional<std::string>& rimeName) {
    if (!rimeName) return std::nullopt;
    return QString::fromStdString(HotkeyFormatter::display(*rimeName));
}

} // namespace

SwitchKeys SwitchKeys::deployed(const SettingsStore& store) {
    SwitchKeys keys;
    const auto defaults = store.built(ConfigTarget::defaultConfig());
    const ConfigValue* hotkeys = defaults ? defaults->valueAt("switcher/hotkeys") : nullptr;
    // Only the first of several hotkeys is named.
    if (hotkeys && hotkeys->listValue() && !hotkeys->listValue()->empty())
        keys.menu = shown(hotkeys->listValue()->front().stringValue());
    const auto primary = store.primarySchema();
    const auto schema = primary ? store.built(ConfigTarget::schema(*primary)) : std::nullopt;
    // The menu key found above is still returned without a built schema.
    if (!schema) return keys;
    keys.punctuation = shown(SettingsStore::toggleKey(*schema, "ascii_punct"));
    if (const auto script = SettingsStore::scriptSwitch(*schema)) {
        const ConfigValue::List& switches = *(*schema)["switches"]->listValue();
        const ConfigValue* name = switches[script->index]["name"];
        // The toggle key is looked up by the switch's option name; a switch without a "name"
        // leaves script empty.
        if (const auto option = name ? name->stringValue() : std::nullopt)
            keys.script = shown(SettingsStore::toggleKey(*schema, *option));
    }
    return keys;
}

std::optional<QString> SwitchKeys::howToSwitch(const std::optional<QString>& toggle, const std::optional<QString>& menu) {
    if (toggle) return QStringLiteral("按 %1 切换").arg(*toggle);
    if (menu) return QStringLiteral("在方案选单（%1）里切换").arg(*menu);
    return std::nullopt;
}

} // namespace tovi
