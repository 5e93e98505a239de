/*
 * Shows one suggestion and passes the user's changes to the model instead of keeping them itself.
 * A click calls the model with the bundle ID; when the model signals that its suggestions changed,
 * the row looks up its own by id and display brings the controls in line. Name, icon and extra
 * options are set once in the constructor, so a change to those needs a new row.
 */
#include "TOVI_Settings/App/Shared/SuggestionRow.h"

#include "TOVI_Settings/App/Shared/ApplicationIcon.h"

#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tovi {

namespace {

using Mode = SettingsStore::AppOption::InitialMode;

constexpr int iconSide = 24;
// The picker's segments, in order.
const Mode modes[] = {Mode::Chinese, Mode::English, Mode::Shared};

// Falls back in two steps: a suggestion without a URL gets a magnifying glass, and an application
// whose icon can't be found gets a dashed outline. The row thus has a picture of the same nominal
// size in each case.
QPixmap appIcon(const AppRecommendations::InstalledApp& app) {
    if (!app.url)
        return Symbols::icon(QStringLiteral("magnifyingglass.circle.fill"), Theme::secondaryText(), iconSide)
            .pixmap(iconSide, iconSide);
    const QIcon icon = applicationIcon(app.url);
    if (icon.isNull())
        return Symbols::icon(QStringLiteral("app.dashed"), Theme::secondaryText(), iconSide).pixmap(iconSide, iconSide);
    return icon.pixmap(iconSide, iconSide);
}

} // namespace

SuggestionRow::SuggestionRow(SettingsModel& model, AppRecommendations::Suggestion suggestion, QWidget* parent)
    : QWidget(parent),
      model_(model),
      suggestion_(std::move(suggestion)),
      checkbox_(new QCheckBox),
      mode_(new Segmented({{QStringLiteral("中文"), {}}, {QStringLiteral("英文"), {}}, {QStringLiteral("跟随全局"), {}}})),
      dimmed_(new QGraphicsOpacityEffect(this)) {
    const QString name = QString::fromStdString(suggestion_.app.name);
    // The bundle ID as object name lets a row be found among its siblings.
    setObjectName(QString::fromStdString(suggestion_.app.bundleID));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    checkbox_->setAccessibleName(QStringLiteral("应用到 ") + name);
    row->addWidget(checkbox_, 0, Qt::AlignVCenter);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(iconSide, iconSide);
    icon->setPixmap(appIcon(suggestion_.app));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(new ThemeLabel(name, Theme::font(TextStyle::body), &Theme::text), 0, Qt::AlignVCenter);
    if (const QString extra = extras(suggestion_); !extra.isEmpty())
        row->addWidget(new ThemeLabel(extra, Theme::font(TextStyle::caption), &Theme::secondaryText), 0,
                       Qt::AlignVCenter);
    row->addStretch(1);
    mode_->setAccessibleName(name + QStringLiteral(" 进入时的输入状态"));
    row->addWidget(mode_, 0, Qt::AlignVCenter);
    dimmed_->setOpacity(0.62);
    setGraphicsEffect(dimmed_);
    // The effect and both controls must exist by now. The signals are connected afterwards, so
    // this first fill can't reach the model.
    display(suggestion_);

    // The handlers hold their own copy, as suggestion_ is overwritten by display.
    const std::string bundleID = suggestion_.app.bundleID;
    connect(&model_, &SettingsModel::appSuggestionsChanged, this, [this] {
        // If the model no longer lists this id, the row stays as it was.
        for (const auto& suggestion : model_.appSuggestions())
            if (suggestion.id() == suggestion_.id()) display(suggestion);
    });
    // Qt emits clicked for the user's action but not for setChecked, so display can tick the box
    // without toggling the suggestion again.
    connect(checkbox_, &QCheckBox::clicked, this, [this, bundleID] { model_.toggleAppSuggestion(bundleID); });
    // The index of a segment is used directly in modes, so the labels given to the Segmented above
    // must keep the order of that array.
    connect(mode_, &Segmented::activated, this,
            [this, bundleID](int index) { model_.setAppSuggestionMode(bundleID, modes[index]); });
}

void SuggestionRow::display(const AppRecommendations::Suggestion& suggestion) {
    suggestion_ = suggestion;
    checkbox_->setChecked(suggestion.selected);
    // The distance from the start of modes is the segment's index: Chinese gives 0, Shared gives
    // 2.
    mode_->setValue(static_cast<int>(std::find(std::begin(modes), std::end(modes), suggestion.initialMode) -
                                     std::begin(modes)));
    // The effect stays installed and is only switched: disabled, it leaves a ticked row at full
    // opacity.
    dimmed_->setEnabled(!suggestion.selected);
}

QString SuggestionRow::extras(const AppRecommendations::Suggestion& suggestion) {
    const SettingsStore::AppOption option = suggestion.option();
    QStringList names;
    if (option.vimMode) names.append(QStringLiteral("Vim 模式"));
    if (option.noInline) names.append(QStringLiteral("不内联"));
    if (option.asciiPunct) names.append(QStringLiteral("英文标点"));
    return names.join(QStringLiteral(" · "));
}

} // namespace tovi
