#pragma once

#include "TOVI_Settings/Model/SettingsModel.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tovi {

class KeyedRows;
class SymbolLabel;
class ThemeLabel;

// The smart setup of the apps pane: starts the scan of the installed
// applications, shows its progress, lists the suggestions by rule for review
// and has the ticked ones written. It only shows the model's scan phase and
// suggestions and calls the model; the phase outlives the card.
class SmartSetupCard : public QWidget {
public:
    // The row every phase starts with.
    struct Header {
        QString title;
        QString detail;      // "" for none
        QString symbol;
        bool success = false;  // tinted in the success colour, else the accent
        QStringList buttons;   // in order; the last of a review with suggestions is the apply button
        bool operator==(const Header&) const = default;
    };

    explicit SmartSetupCard(SettingsModel& model, QWidget* parent = nullptr);

    static Header header(const SettingsModel::AppScanPhase& phase,
                         const std::vector<AppRecommendations::Suggestion>& suggestions);
    // The integer part of the fraction × 100, then "%".
    static QString percentText(double fraction);

    // The button with this title in the header, if shown.
    QPushButton* button(const QString& title) const;
    QString titleText() const;
    QString detailText() const;

private:
    void scheduleRefresh();
    void refresh();
    void rebuild(const Header& header);
    QWidget* makeHeader(const Header& header);
    QWidget* makeProgress();
    QWidget* makeGroup(const QString& key);
    void updateProgress();
    void updateGroups();

    SettingsModel& model_;
    QVBoxLayout* stack_;
    SettingsModel::AppScanPhase::Kind shownKind_;
    bool shown_ = false;
    bool refreshScheduled_ = false;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    ThemeLabel* title_ = nullptr;
    ThemeLabel* detail_ = nullptr;
    QWidget* progressIcon_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    std::optional<std::string> iconPath_;
    KeyedRows* groups_ = nullptr;
};

} // namespace tovi
