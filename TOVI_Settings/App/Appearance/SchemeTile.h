#pragma once

#include "TOVIPanel/PanelTheme.h"

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace tovi {

class ElidedLabel;
class SymbolLabel;

// A colour scheme in the gallery: a miniature candidate panel in the scheme on
// a grey backdrop (dark behind dark panels), and the scheme's name with a check
// mark while it is the selected one. A card with rounded corners, bordered in
// the accent colour while selected. Checked exactly while selected; a click
// runs the action and leaves the check to whoever updates the tile.
class SchemeTile : public QAbstractButton {
public:
    SchemeTile(QString name, PanelTheme theme, bool selected, std::function<void()> action,
               QWidget* parent = nullptr);

    static constexpr int miniatureHeight = 62;
    static constexpr int nameRowHeight = 32;

    QString name() const { return name_; }
    const PanelTheme& theme() const { return theme_; }
    bool isSelected() const { return isChecked(); }

    // Updates the tile in place.
    void setScheme(const QString& name, const PanelTheme& theme, bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    void applyTextColor();

    QString name_;
    PanelTheme theme_;
    QWidget* miniature_;
    ElidedLabel* nameLabel_;
    SymbolLabel* check_;
};

} // namespace tovi
