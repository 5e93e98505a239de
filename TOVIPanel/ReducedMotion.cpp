/*
 * Reads the desktop's animation setting through GSettings, with the GIO functions looked up at run
 * time. The settings object is made on the first call and kept for the life of the process, while
 * the key itself is read on every call.
 */
#include "TOVIPanel/ReducedMotion.h"

#include "TOVICore/Support/SharedLibrary.h"

#include <gio/gio.h>

namespace tovi {

namespace {

// The interface settings when their schema is installed; looked up once.
GSettings* interfaceSettings() {
    static GSettings* const settings = []() -> GSettings* {
        try {
            GSettingsSchemaSource* source = TOVI_LIBRARY_FUNCTION(gio, g_settings_schema_source_get_default)();
            if (!source) return nullptr;
            const auto lookup = TOVI_LIBRARY_FUNCTION(gio, g_settings_schema_source_lookup);
            // g_settings_new aborts the process for a schema that isn't installed, and so does
            // reading a key its schema lacks, so both are checked before the object is made.
            GSettingsSchema* schema = lookup(source, "org.gnome.desktop.interface", TRUE);
            if (!schema) return nullptr;
            const bool hasKey = TOVI_LIBRARY_FUNCTION(gio, g_settings_schema_has_key)(schema, "enable-animations");
            TOVI_LIBRARY_FUNCTION(gio, g_settings_schema_unref)(schema);
            return hasKey ? TOVI_LIBRARY_FUNCTION(gio, g_settings_new)("org.gnome.desktop.interface") : nullptr;
        } catch (const SharedLibrary::LoadError&) {
            return nullptr;  // without GIO no desktop setting can be read
        }
    }();
    return settings;
}

} // namespace

bool systemReducesMotion() {
    GSettings* settings = interfaceSettings();
    return settings && !TOVI_LIBRARY_FUNCTION(gio, g_settings_get_boolean)(settings, "enable-animations");
}

} // namespace tovi
