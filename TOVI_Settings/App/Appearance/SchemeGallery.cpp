/*
 * Shows the available colour schemes as tiles in a light and a dark group and writes the clicked
 * one to the model. Nothing is marked at the click itself: the write raises the model's revision
 * signal, and refresh() then reads the selection back from the configuration. refresh() compares
 * the list of groups and ids with the one on screen, updates the existing tiles when they match
 * and builds new blocks otherwise. The mode decides which setting is read and written and which
 * group comes first.
 */
#include "TOVI_Settings/App/Appearance/SchemeGallery.h"

#include "TOVI_Settings/App/Appearance/SchemeTile.h"
#include "TOVI_Settings/Kit/FlowGrid.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Workspace/ConfigValue.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {
namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// A missing key gives nothing rather than an empty text, and selectedID() needs that difference
// for its fallback.
std::optional<std::string> textAt(const ConfigValue& frontend, std::string_view keyPath) {
    const ConfigValue* value = frontend.valueAt(keyPath);
    return value ? value->stringValue() : std::nullopt;
}

// The customise button's symbol follows the text colour.
class CustomizeButton : public QPushButton {
public:
    CustomizeButton() : QPushButton(QStringLiteral("基于当前配色自定义…")) { applyIcon(); }

protected:
    void changeEvent(QEvent* event) override {
        QPushButton::changeEvent(event);
        // The icon is a picture drawn in one colour, so it has to be made anew when the appearance
        // changes.
        if (Theme::isAppearanceChange(event)) applyIcon();
    }

private:
    void applyIcon() { setIcon(Symbols::icon(QStringLiteral("slider.horizontal.3"), Theme::text(), 14)); }
};

} // namespace

const PanelState& gallerySample() {
    // Made at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const PanelState sample(
        "", {0, 0},
        {{"1", "输入法", "", std::nullopt}, {"2", "输入", "", std::nullopt}, {"3", "TOVI", "", std::nullopt}}, 0, 0,
        true, std::nullopt, std::nullopt, PanelState::Presentation::candidates, false);
    return sample;
}

SchemeGallery::SchemeGallery(SettingsModel& model, bool dark, QWidget* parent)
    : QWidget(parent),
      model_(model),
      dark_(dark),
      caption_(new ThemeLabel(QString(), Theme::font(TextStyle::callout), &Theme::secondaryText)),
      groups_(new QVBoxLayout),
      customize_(new CustomizeButton) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(caption_);
    groups_->setContentsMargins(0, 0, 0, 0);
    groups_->setSpacing(18);
    // groups_ was created without a parent; adding it here gives it to this widget. It is a layout
    // of its own so that new blocks land between the caption and the button.
    stack->addLayout(groups_);
    stack->addWidget(customize_, 0, Qt::AlignLeft);
    connect(customize_, &QPushButton::clicked, this, &SchemeGallery::customize);
    connect(&model_, &SettingsModel::revisionChanged, this, &SchemeGallery::refresh);
    refresh();
}

// Without a dark scheme of its own, the dark mode uses the light one, so that scheme's tile is
// marked in both modes.
std::optional<std::string> SchemeGallery::selectedID(const ConfigValue& frontend, bool dark) {
    if (dark) {
        if (auto id = textAt(frontend, "style/color_scheme_dark")) return id;
    }
    return textAt(frontend, "style/color_scheme");
}

// The group follows from the background a scheme really has in the given mode, not from its name
// or from the key that selects it.
std::vector<SchemeGallery::Group> SchemeGallery::groups(const ConfigValue& frontend, bool dark) {
    Group light{QStringLiteral("浅色配色"), {}};
    Group darkGroup{QStringLiteral("深色配色"), {}};
    for (auto& [id, name] : PanelTheme::schemeNames(frontend)) {
        PanelTheme theme(frontend, dark, id);
        (theme.hasDarkBackground() ? darkGroup : light).items.push_back({id, name, std::move(theme)});
    }
    std::vector<Group> ordered;
    // The group that suits the mode leads, and an empty one is dropped: in dark mode with light
    // schemes only, the result is the light group alone.
    for (Group* group : dark ? std::array{&darkGroup, &light} : std::array{&light, &darkGroup})
        if (!group->items.empty()) ordered.push_back(std::move(*group));
    return ordered;
}

// Works on a copy and evens out layout, fonts and spacing so that tiles can be compared by their
// colours. Borders are only capped: a height of 10 becomes 4, while 2 stays 2.
PanelTheme SchemeGallery::miniature(const PanelTheme& theme) {
    PanelTheme small = theme;
    small.layout = PanelTheme::Layout::linear;
    small.translucency = false;
    small.alpha = 1.0;
    small.borderHeight = std::min(4.0, theme.borderHeight);
    small.borderWidth = std::min(5.0, theme.borderWidth);
    small.spacing = 7;
    small.fontPoint = 14;
    small.labelFontPoint = 11;
    small.commentFontPoint = 11;
    return small;
}

void SchemeGallery::setDark(bool dark) {
    // The pane passes its mode on at each of its own refreshes, so an unchanged mode must not
    // start another one here.
    if (dark == dark_) return;
    dark_ = dark;
    refresh();
}

QStringList SchemeGallery::headings() const {
    QStringList headings;
    for (const QWidget* block : blocks_) headings.append(block->property("heading").toString());
    return headings;
}

// refresh() pairs these tiles with the entries by position, so they have to come block by block in
// the order they were added.
QList<SchemeTile*> SchemeGallery::tiles() const {
    QList<SchemeTile*> tiles;
    for (const QWidget* block : blocks_) tiles += block->findChildren<SchemeTile*>();
    return tiles;
}

void SchemeGallery::refresh() {
    caption_->setText(dark_ ? QStringLiteral("选择深色模式下使用的配色") : QStringLiteral("选择浅色模式下使用的配色"));
    const ConfigValue frontend = model_.reader().previewFrontend();
    const std::optional<std::string> selected = selectedID(frontend, dark_);
    const std::vector<Group> groups = SchemeGallery::groups(frontend, dark_);

    // Light schemes a and b with a dark c give "#浅色配色", a, b, "#深色配色", c. The titles are needed:
    // without them, b moving to the dark group would leave the same list and its tile would stay
    // in the wrong block.
    std::vector<std::string> keys;
    for (const Group& group : groups) {
        keys.push_back("#" + group.title.toStdString());
        for (const Entry& entry : group.items) keys.push_back(entry.id);
    }
    // Equal keys mean as many tiles as entries and in the same order, so the index can't run past
    // the end. Names, themes and the selection mark may still have changed.
    if (keys == shownKeys_) {
        const QList<SchemeTile*> shown = tiles();
        qsizetype index = 0;
        for (const Group& group : groups)
            for (const Entry& entry : group.items)
                shown[index++]->setScheme(text(entry.name), entry.theme, selected == entry.id);
        return;
    }

    // Blocks go later: a click that wrote the selection may still be running in a tile.
    for (QWidget* block : blocks_) {
        block->hide();
        block->deleteLater();
    }
    // The hidden blocks live on until the event loop deletes them; clearing the list at once keeps
    // them out of headings() and tiles().
    blocks_.clear();
    shownKeys_ = keys;
    for (const Group& group : groups) {
        auto* block = new QWidget;
        auto* stack = new QVBoxLayout(block);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        const QString count = QString::number(group.items.size());
        // The heading is drawn by two labels in different fonts, so its joined text is kept here
        // for headings() to read.
        block->setProperty("heading", group.title + QStringLiteral("  ") + count);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(0);
        heading->addWidget(new ThemeLabel(group.title + QStringLiteral("  "),
                                          Theme::font(TextStyle::subheadline, QFont::DemiBold), &Theme::text));
        heading->addWidget(new ThemeLabel(count, Theme::font(TextStyle::caption), &Theme::secondaryText), 0,
                           Qt::AlignBaseline);
        heading->addStretch();
        stack->addLayout(heading);
        auto* grid = new FlowGrid(200, 12);
        for (const Entry& entry : group.items) {
            // The id is captured by copy because the groups are local to this call and are gone
            // when a tile is clicked.
            auto* tile = new SchemeTile(text(entry.name), entry.theme, selected == entry.id,
                                        [this, id = entry.id] { select(id); });
            tile->setObjectName(text(entry.id));
            grid->addWidget(tile);
        }
        stack->addLayout(grid);
        groups_->addWidget(block);
        blocks_.append(block);
    }
}

// In dark mode only the dark key is written, so the light choice is kept, and the other way round.
// A catalog without the setting makes this a no-op.
void SchemeGallery::select(const std::string& id) {
    const auto setting = model_.catalog().setting(dark_ ? "appearance.color_scheme_dark" : "appearance.color_scheme");
    if (!setting) return;
    model_.set(ConfigValue(id), *setting);
}

// The theme is built without a scheme id, as for the pane's preview, whereas the tiles name
// theirs. It is that of the mode shown now.
void SchemeGallery::customize() {
    model_.customizeScheme(PanelTheme(model_.store().previewFrontend(), dark_));
}

} // namespace tovi
