#pragma once

#include "TOVICore/Support/RimeFrontend.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace tovi {

class SettingsModel;
struct SwitchKeys;

// The assistant's last page: the shortcuts of the input method in use, one
// card each. TOVI's own input method has four; a desktop frontend's RIME has
// the framework's switch key, Shift and, where the deployed schema binds one,
// the key switching the script. The cards follow every deploy.
class DoneStep : public QWidget {
public:
    struct Row {
        QString keys;
        QString title;
        QString detail;
        bool operator==(const Row&) const = default;
    };

    explicit DoneStep(SettingsModel& model, QWidget* parent = nullptr);

    // TOVI's own input method's shortcuts.
    static const std::vector<Row>& rows();
    // The shortcuts of the input method in use: the frontend whose folder the
    // workspace is, else TOVI's own.
    static std::vector<Row> rows(const std::optional<RimeFrontend>& frontend, const SwitchKeys& keys);
    // The page's subtitle: what became of the settings, as the deploy state says.
    static QString subtitle(const SettingsModel& model);

    static constexpr int minimumBadgeWidth = 56;

private:
    void refresh();

    SettingsModel& model_;
    QVBoxLayout* cards_;
    std::vector<Row> shown_;
};

} // namespace tovi
