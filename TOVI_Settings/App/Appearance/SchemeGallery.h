#pragma once

#include "TOVIPanel/PanelState.h"
#include "TOVIPanel/PanelTheme.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace tovi {

class ConfigValue;
class SchemeTile;
class SettingsModel;
class ThemeLabel;

// The panel of the gallery's miniatures: three short candidates, the first highlighted.
const PanelState& gallerySample();

// Every colour scheme of the frontend as the next deploy builds it, one tile
// per scheme for the light or the dark mode, grouped by background (the mode's
// own group first). A tile selects its scheme for the mode; the button below
// copies the colours now in effect for the mode into the user's own scheme.
// Follows every model write.
class SchemeGallery : public QWidget {
public:
    struct Entry {
        std::string id;
        std::string name;
        PanelTheme theme;
    };
    struct Group {
        QString title;
        std::vector<Entry> items;
    };

    SchemeGallery(SettingsModel& model, bool dark, QWidget* parent = nullptr);

    // The mode's scheme: its own key when that holds text, else the light one's.
    static std::optional<std::string> selectedID(const ConfigValue& frontend, bool dark);
    // The groups that have entries, the mode's own first.
    static std::vector<Group> groups(const ConfigValue& frontend, bool dark);
    // The theme drawn on a tile: one line, opaque, small fixed fonts and a narrow border.
    static PanelTheme miniature(const PanelTheme& theme);

    bool isDark() const { return dark_; }
    void setDark(bool dark);
    // Each shown group's heading: its title, two spaces and its count.
    QStringList headings() const;
    QList<SchemeTile*> tiles() const;
    QPushButton* customizeButton() const { return customize_; }

    void refresh();

private:
    void select(const std::string& id);
    void customize();

    SettingsModel& model_;
    bool dark_;
    ThemeLabel* caption_;
    QVBoxLayout* groups_;
    QPushButton* customize_;
    // Group titles and scheme ids of the tiles shown, in order: while they stay
    // the same the tiles are updated in place.
    std::vector<std::string> shownKeys_;
    QList<QWidget*> blocks_;
};

} // namespace tovi
