/*
 * Scans for installed applications on a worker thread and turns the result into suggestions that
 * the user can edit and then apply. A scan moves the phase from scanning to review, and applying
 * moves it to applied; the suggestion list is emptied at both ends. Edits change a copy of the
 * list and hand it back whole through its setter. Suggestions reach the store only when they are
 * applied, inside recordWrite.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVI_Settings/Model/AppScanner.h"
#include "TOVI_Settings/Model/Futures.h"

#include <QPointer>
#include <QtConcurrent>

#include <set>

namespace tovi {

namespace {

// The first suggestion for the application.
std::optional<size_t> suggestionIndex(const std::vector<AppRecommendations::Suggestion>& suggestions,
                                      const std::string& bundleID) {
    for (size_t i = 0; i < suggestions.size(); ++i)
        if (suggestions[i].app.bundleID == bundleID) return i;
    return std::nullopt;
}

} // namespace

void SettingsModel::setAppScanPhase(AppScanPhase phase) {
    assign(appScanPhase_, std::move(phase), &SettingsModel::appScanPhaseChanged);
}

void SettingsModel::setAppSuggestions(std::vector<AppRecommendations::Suggestion> suggestions) {
    assign(appSuggestions_, std::move(suggestions), &SettingsModel::appSuggestionsChanged);
}

void SettingsModel::setAppOption(const SettingsStore::AppOption& option) {
    recordWrite([&] { store_.setAppOption(option); });
}

void SettingsModel::removeAppOption(const std::string& bundleID) {
    recordWrite([&] { store_.removeAppOption(bundleID); });
}

QFuture<void> SettingsModel::scanInstalledApps() {
    // A call during a scan gets a finished future at once, so that future doesn't tell when the
    // running scan ends.
    if (appScanPhase_.kind == AppScanPhase::Kind::scanning) return QtFuture::makeReadyFuture();
    setAppSuggestions({});
    setAppScanPhase(AppScanPhase::scanning(0, "", std::nullopt));

    // Reports travel as queued calls, so they arrive in order and never make
    // the scan wait for the main thread.
    QPointer<SettingsModel> model(this);
    const QFuture<std::vector<AppScanner::InstalledApp>> scanned = QtConcurrent::run([model] {
        return AppScanner::scan([model](double fraction, const AppScanner::InstalledApp& app) {
            std::optional<std::string> path;
            if (app.url) path = app.url->string();
            if (!model) return;
            QMetaObject::invokeMethod(
                model.data(),
                [model, fraction, name = app.name, path] {
                    if (model) model->setAppScanPhase(AppScanPhase::scanning(fraction, name, path));
                },
                Qt::QueuedConnection);
        });
    });

    auto done = startedPromise();
    whenFinished(scanned, this, [this, scanned, done] {
        // Read after the scan rather than before it, so an option added meanwhile still counts as
        // existing.
        std::set<std::string> existing;
        for (const auto& option : store_.appOptions()) existing.insert(option.bundleID);
        // The list is filled before the phase changes, so whoever reacts to review finds the
        // suggestions there.
        setAppSuggestions(AppRecommendations::load(paths_).suggestions(scanned.result(), existing));
        setAppScanPhase(AppScanPhase::review());
        done->finish();
    });
    return done->future();
}

void SettingsModel::applyAppSuggestions() {
    std::vector<SettingsStore::AppOption> selected;
    for (const auto& suggestion : appSuggestions_)
        if (suggestion.selected) selected.push_back(suggestion.option());
    // One recordWrite covers the whole batch. With nothing selected it still runs, and the phase
    // becomes applied with a count of 0.
    recordWrite([&] {
        for (const auto& option : selected) store_.setAppOption(option);
    });
    setAppSuggestions({});
    setAppScanPhase(AppScanPhase::applied(static_cast<int>(selected.size())));
}

void SettingsModel::toggleAppSuggestion(const std::string& bundleID) {
    const auto index = suggestionIndex(appSuggestions_, bundleID);
    // A bundle ID that is no longer in the list, as after a new scan has cleared it, is ignored.
    if (!index) return;
    auto suggestions = appSuggestions_;
    suggestions[*index].selected = !suggestions[*index].selected;
    setAppSuggestions(std::move(suggestions));
}

void SettingsModel::setAppSuggestionMode(const std::string& bundleID, SettingsStore::AppOption::InitialMode mode) {
    const auto index = suggestionIndex(appSuggestions_, bundleID);
    if (!index) return;
    // Two changes, each announced: the mode, then the selection.
    auto suggestions = appSuggestions_;
    suggestions[*index].initialMode = mode;
    setAppSuggestions(suggestions);
    // Picking a mode also selects the suggestion, even one that was switched off before.
    suggestions[*index].selected = true;
    setAppSuggestions(std::move(suggestions));
}

} // namespace tovi
