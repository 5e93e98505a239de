/*
 * Queues theme packages received as links and writes the front one into the frontend's generated
 * layer once it is confirmed. Confirming and cancelling both act on the front entry, after which
 * the next in order of arrival takes its place. Previews are made on a copy of the configuration
 * and write nothing.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/FileError.h"
#include "TOVICore/Workspace/ConfigTarget.h"
#include "TOVIPanel/ThemeColor.h"

#include <algorithm>

namespace tovi {

void SettingsModel::receiveThemeLink(std::string_view url) {
    std::optional<ThemePackage::Decoded> decoded;
    try {
        decoded = ThemePackage::decodeURL(url);
    } catch (const ThemePackage::Failure& failure) {
        // A link that cannot be decoded leaves the queue alone and only sets the import error.
        assign(themeImportError_, std::optional<std::string>(failure.description()),
               &SettingsModel::themeImportErrorChanged);
        return;
    }
    // The whole package counts, not the keys the decoder skipped; a pending error stays.
    if (std::any_of(themeImports_.begin(), themeImports_.end(),
                    [&](const ThemePackage::Decoded& queued) { return queued.package == decoded->package; }))
        return;
    themeImports_.push_back(std::move(*decoded));
    emit themeImportsChanged();
    assign(themeImportError_, std::optional<std::string>(), &SettingsModel::themeImportErrorChanged);
}

// Builds the theme as it would look after import. The id serves twice, as the last part of the
// scheme's path and as the scheme PanelTheme is asked for, so the two must agree.
PanelTheme SettingsModel::theme(const ThemePackage& package, bool dark, bool adoptLayout) const {
    ConfigValue frontend = store_.previewFrontend();
    frontend.set(package.schemeValue(), "preset_color_schemes/" + package.id);
    if (adoptLayout && package.layout)
        for (const auto& [key, value] : *package.layout) frontend.set(ConfigValue(value), "style/tovi/" + key);
    return PanelTheme(frontend, dark, package.id);
}

void SettingsModel::confirmThemeImport(bool activate, ThemeImportPlan::Target target, bool adoptLayout) {
    // When writing is not possible the package stays queued and can be confirmed again.
    if (themeImports_.empty() || !readyToWrite()) return;
    const ThemePackage package = themeImports_.front().package;
    const ConfigTarget frontend = ConfigTarget::frontend();
    ConfigLayers::Entries generated;
    try {
        generated = store_.layers().generatedPatch(frontend);
    } catch (const std::exception&) {
        // An unreadable layer plans as an empty one.
    }
    // Planned from the configuration and generated entries as they are before the update; the
    // callback below then applies the plan to the entries it is handed.
    const ThemeImportPlan plan(package, store_.previewFrontend(), generated);

    bool written = false;
    try {
        store_.layers().updateGenerated(frontend, [&](ConfigLayers::Entries& entries) {
            plan.apply(entries, activate, target, adoptLayout);
        });
        written = true;
        setHasPendingChanges(true);
        clearErrorAfterWrite();
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
    if (written) {
        // A built-in theme gets the "switched" wording whatever activate says; the other two texts
        // depend on activate.
        std::string notice = plan.isBuiltIn ? "已切换到内置主题「" + package.name + "」"
                             : activate     ? "已导入并启用「" + package.name + "」"
                                            : "已导入「" + package.name + "」，可在外观中选择";
        assign(themeNotice_, std::optional<std::string>(std::move(notice)), &SettingsModel::themeNoticeChanged);
    }
    // Runs after a failed write too, so that package has to be received again to be retried.
    cancelThemeImport();
}

void SettingsModel::cancelThemeImport() {
    // An empty queue returns early, which keeps erase off the end iterator and sends no signal.
    if (themeImports_.empty()) return;
    themeImports_.erase(themeImports_.begin());
    emit themeImportsChanged();
}

void SettingsModel::dismissThemeImportError() {
    assign(themeImportError_, std::optional<std::string>(), &SettingsModel::themeImportErrorChanged);
}

void SettingsModel::dismissThemeNotice() {
    assign(themeNotice_, std::optional<std::string>(), &SettingsModel::themeNoticeChanged);
}

// Suggests where a package belongs from its background. A missing or unreadable colour counts as
// light.
ThemeImportPlan::Target SettingsModel::initialThemeTarget(const ThemePackage& package) {
    const auto back = package.colors.find("back_color");
    if (back == package.colors.end()) return ThemeImportPlan::Target::light;
    const ConfigValue text(back->second);
    const auto color = ThemeColor::fromRime(&text, "argb");
    // The limit is strict: black, with luminance 0, gives dark, while exactly 0.18 gives light.
    return color && color->luminance() < 0.18 ? ThemeImportPlan::Target::dark : ThemeImportPlan::Target::light;
}

} // namespace tovi
