/*
 * Looks up catalog settings and prints each as "id = value", marking the customized ones. The run
 * first selects the settings, one by id or the whole catalog, then reads each value through a
 * single settings store and has it turned into one line of text. An id that matches nothing ends
 * the run with a validation error before anything is printed.
 */
#include "tovi/Get.h"

#include "TOVICore/Workspace/SettingsStore.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

namespace tovi {

void Get::attach(CLI::App& root, CommandRegistrations& commands) {
    auto command = std::make_shared<Get>();
    CLI::App* app = root.add_subcommand("get", "Print the effective value of a catalog setting (or all).");
    command->workspace.attach(*app);
    app->add_option("id", command->id, "Setting id, e.g. menu.page_size. Omit to list all.");
    commands.push_back({app, &command->workspace, [command] { command->run(); }});
}

std::string Get::describe(const ConfigValue& value) {
    switch (value.kind()) {
    case ConfigValue::Kind::Map:
        // If the map can't be written as YAML, a placeholder is printed, so that one value doesn't
        // end the whole listing.
        try {
            std::string text = value.yamlString();
            std::replace(text.begin(), text.end(), '\n', ' ');
            return text;
        } catch (const std::exception&) {
            return "{…}";
        }
    case ConfigValue::Kind::List: {
        std::string text;
        // Elements are described recursively, so a list holding 1 and the list a, b gives "[1, [a,
        // b]]", and an empty list gives "[]".
        for (const ConfigValue& element : *value.listValue()) text += (text.empty() ? "" : ", ") + describe(element);
        return "[" + text + "]";
    }
    case ConfigValue::Kind::Null:
        return "null";
    default:
        // The remaining kinds are printed as their text, or as nothing when they have none.
        return value.stringValue().value_or("");
    }
}

void Get::run() const {
    const SettingCatalog& catalog = SettingCatalog::bundled();
    // One command, many settings: each built configuration and layer is read once.
    const SettingsStore store = SettingsStore(workspace.paths(), catalog).readingEachFileOnce();

    std::vector<SettingCatalog::Setting> selected;
    for (const SettingCatalog::Setting& setting : catalog.settings())
        if (!id || setting.id == *id) selected.push_back(setting);
    if (selected.empty()) throw ValidationError("unknown setting '" + id.value_or("") + "'");

    for (const SettingCatalog::Setting& setting : selected) {
        // A setting without a value prints as a dash, which keeps it apart from an explicit null,
        // printed as "null".
        const std::optional<ConfigValue> value = store.value(setting);
        std::cout << setting.id << " = " << (value ? describe(*value) : "—")
                  << (store.isCustomized(setting) ? "  (customized)" : "") << "\n";
    }
}

} // namespace tovi
