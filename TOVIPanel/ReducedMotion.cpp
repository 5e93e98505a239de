#include "TOVIPanel/ReducedMotion.h"

#include <gio/gio.h>

namespace tovi {

namespace {

// The interface settings when their schema is installed; looked up once.
GSettings* interfaceSettings() {
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return settings;
}

} // namespace

bool systemReducesMotion() {
    GSettings* settings = interfaceSettings();
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}

} // namespace tovi
