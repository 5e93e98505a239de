/*
 * Builds the whole form once and afterwards brings it up to date through a single method,
 * refresh(). A model revision, a click on the mode picker or the menu switch, and a change of
 * appearance all lead there. It reads the pending configuration, builds a panel theme for the
 * previewed mode and passes the results to the preview, the backdrop, the contrast warning and the
 * gallery. The previewed mode is the chosen one, or the desktop's while none is chosen. Rows for
 * the user's own scheme come and go with its selection; the other setting rows are made in the
 * constructor and stay.
 */
#include "TOVI_Settings/App/Appearance/AppearanceView.h"

#include "TOVI_Settings/App/Appearance/SchemeGallery.h"
#include "TOVI_Settings/Kit/ScreenshotScroll.h"
#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVIPanel/CandidateView.h"

#include "TOVICore/Features/TOVIFeatures.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tovi {
namespace {

// The order of the ids in these lists is the order of the rows on screen.
const QStringList layoutIDs{"appearance.candidate_list_layout", "appearance.inline_preedit",
                            "appearance.inline_candidate", "appearance.translucency", "appearance.alpha"};
const QStringList fontIDs{"appearance.font_face",         "appearance.font_point",
                          "appearance.label_font_face",   "appearance.label_font_point",
                          "appearance.comment_font_face", "appearance.comment_font_point",
                          "appearance.candidate_format"};
const QStringList sizeIDs{"appearance.max_width",     "appearance.corner_radius", "appearance.hilited_corner_radius",
                          "appearance.border_width",  "appearance.border_height", "appearance.spacing",
                          "appearance.line_spacing",  "appearance.base_offset"};

constexpr std::string_view ownScheme = "tovi_custom";
// The closing slash belongs to the prefix: without it, keys of a scheme named "tovi_custom2" would
// match too.
const std::string ownSchemeKeyPath = "preset_color_schemes/tovi_custom/";

// The preview's backdrop: a rounded vertical gradient of two greys, darker in dark mode.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* content) {
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(30, 30, 30, 30);
        // Centring lets the panel keep its own size; without an alignment the grid would stretch
        // it over the backdrop.
        layout->addWidget(content, 0, 0, Qt::AlignCenter);
    }

    void setDark(bool dark) {
        if (dark == dark_) return;
        dark_ = dark;
        update();
    }
    bool isDark() const { return dark_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Turns a white share from 0 to 1 into a channel value: 0.93 gives 237 and 0.16 gives 41.
        const auto grey = [](double white) {
            const int level = static_cast<int>(std::lround(white * 255));
            return QColor(level, level, level);
        };
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, grey(dark_ ? 0.16 : 0.93));
        gradient.setColorAt(1, grey(dark_ ? 0.10 : 0.86));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, gradient);
    }

private:
    bool dark_ = false;
};

} // namespace

AppearanceView::AppearanceView(SettingsModel& model, std::optional<bool> previewDark,
                               const std::optional<QString>& scrollTo, QWidget* parent)
    : CardForm(parent), model_(model), previewDark_(previewDark) {
    addSection(QString(), {new PaneHeader(QStringLiteral("外观"),
                                          QStringLiteral("配色、字体与候选窗布局。预览即输入法中的真实渲染，修改后自动生效。"),
                                          QStringLiteral("paintpalette"))});
    // The notice may be absent, and then no section is added for it.
    if (Notice* notice = FrontendNotice::make(model_, QStringLiteral("这些设置"), true)) addSection(QString(), {notice});
    UnreadableFileNotice::forFeatures(model_)->addTo(*this);

    // The preview: the mode picker, the panel on its backdrop, the contrast warning.
    auto* previewStack = new QWidget;
    auto* stack = new QVBoxLayout(previewStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    modePicker_ = new Segmented({{QStringLiteral("浅色"), QStringLiteral("sun.max")},
                                 {QStringLiteral("深色"), QStringLiteral("moon")}});
    modePicker_->setFixedWidth(200);
    modePicker_->setAccessibleName(QStringLiteral("预览模式"));
    // From the first click on, previewDark_ holds a value, so isDark() no longer asks the desktop.
    connect(modePicker_, &Segmented::activated, this, [this](int index) {
        previewDark_ = index == 1;
        refresh();
    });
    stack->addWidget(modePicker_, 0, Qt::AlignHCenter);
    // Made with the theme it shows: laying the panel out is costly, and
    // refresh() lays it out again only for another theme.
    preview_ = new PanelPreview(PanelTheme(model_.reader().previewFrontend(), isDark()), PanelState::sample());
    backdrop_ = new Backdrop(preview_);
    stack->addWidget(backdrop_);
    // Icon and text share one widget, so refresh() hides the warning as a whole and warning() can
    // tell its state from this widget alone.
    warning_ = new QWidget;
    auto* warningRow = new QHBoxLayout(warning_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(6);
    warningRow->addWidget(new SymbolLabel(QStringLiteral("eye.trianglebadge.exclamationmark"), &Theme::warning, 14));
    warningText_ = new ThemeLabel(QString(), Theme::font(TextStyle::callout), &Theme::warning);
    warningRow->addWidget(warningText_);
    stack->addWidget(warning_, 0, Qt::AlignHCenter);
    addSection(QString(), {previewStack})->setObjectName(QStringLiteral("preview"));

    gallery_ = new SchemeGallery(model_, isDark());
    addSection(QStringLiteral("配色方案"), {gallery_})->setObjectName(QStringLiteral("schemes"));
    // Starts without rows, in step with ownRowsShown_ being false; the refresh() at the end of the
    // constructor fills it when the own scheme is selected.
    ownSection_ = addSection(QStringLiteral("我的配色"), {});
    ownSection_->setObjectName(QStringLiteral("ownScheme"));
    addSection(QStringLiteral("布局"), rows(layoutIDs))->setObjectName(QStringLiteral("layout"));

    auto* menuLabel = new QWidget;
    auto* labels = new QVBoxLayout(menuLabel);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(2);
    labels->addWidget(new ThemeLabel(QStringLiteral("在候选窗末尾显示 TOVI 菜单按钮"), Theme::font(TextStyle::body),
                                     &Theme::text));
    auto* menuHelp = new ThemeLabel(QStringLiteral("点按钮或按 Ctrl+Alt+M 打开。长按触发键在「快捷键 → 快捷菜单」中设置。"),
                                    Theme::font(TextStyle::caption), &Theme::secondaryText);
    menuHelp->setWordWrap(true);
    labels->addWidget(menuHelp);
    auto* menuRow = new SwitchRow(menuLabel);
    menuSwitch_ = menuRow->toggle();
    menuSwitch_->setAccessibleName(QStringLiteral("在候选窗末尾显示 TOVI 菜单按钮"));
    // After the write, refresh() loads the features again, so the switch ends up showing the
    // stored value and not merely the click.
    connect(menuSwitch_, &Switch::clicked, this, [this](bool on) {
        model_.updateFeatures([on](TOVIFeatures& features) { features.panelMenuButton = on; });
        refresh();
    });
    addSection(QStringLiteral("候选窗菜单按钮"), {menuRow})->setObjectName(QStringLiteral("menuButton"));

    addSection(QStringLiteral("字体"), rows(fontIDs))->setObjectName(QStringLiteral("fonts"));
    addSection(QStringLiteral("尺寸与间距"), rows(sizeIDs))->setObjectName(QStringLiteral("sizes"));

    connect(&model_, &SettingsModel::revisionChanged, this, &AppearanceView::refresh);
    ScreenshotScroll::attach(this, scrollTo);
    // Must stay last: refresh() uses the picker, preview, warning, gallery, own section and
    // switch, which are plain pointers without a value until the lines above set them.
    refresh();
}

// The unrounded ratio is tested, the rounded one shown: 2.94 warns with "2.9", 2.96 warns with
// "3.0", and exactly 3.0 gives no warning.
std::optional<QString> AppearanceView::contrastWarning(double ratio) {
    if (!(ratio < 3.0)) return std::nullopt;  // NaN included
    return QStringLiteral("当前配色文字对比度偏低（%1:1），可能看不清。").arg(QLocale().toString(ratio, 'f', 1));
}

// A missing key counts as another scheme. The dark key isn't looked at, even while the dark mode
// is previewed.
bool AppearanceView::showsOwnScheme(const ConfigValue& frontend) {
    const ConfigValue* scheme = frontend.valueAt("style/color_scheme");
    return scheme && scheme->stringValue() == ownScheme;
}

bool AppearanceView::isDark() const { return previewDark_.value_or(Theme::isDark()); }

// Asks isHidden(), not isVisible(): the latter is false as long as the pane itself isn't on
// screen, and a warning already set would then read as empty.
QString AppearanceView::warning() const { return warning_->isHidden() ? QString() : warningText_->text(); }

// An id the catalog doesn't know is skipped, so the section just has one row fewer. Each call
// makes new row widgets for the section to take.
QList<QWidget*> AppearanceView::rows(const QStringList& ids) {
    QList<QWidget*> rows;
    for (const QString& id : ids)
        if (const auto setting = model_.catalog().setting(id.toStdString())) rows.append(new SettingRow(model_, *setting));
    return rows;
}

void AppearanceView::refresh() {
    const bool dark = isDark();
    const ConfigValue frontend = model_.reader().previewFrontend();
    const PanelTheme theme(frontend, dark);

    modePicker_->setValue(dark ? 1 : 0);
    if (theme != preview_->candidateView()->theme()) preview_->setThemeAndState(theme, PanelState::sample());
    // The member is declared as a plain QWidget because Backdrop exists only in this source file.
    // The cast holds as long as the constructor puts nothing but a Backdrop there.
    static_cast<Backdrop*>(backdrop_)->setDark(dark);
    const std::optional<QString> warning = contrastWarning(theme.minimumTextContrast());
    warning_->setHidden(!warning);
    warningText_->setText(warning.value_or(QString()));
    // Does nothing when the mode is unchanged. The gallery listens to the model by itself, so only
    // the mode has to be passed on.
    gallery_->setDark(dark);

    const bool ownScheme = showsOwnScheme(frontend);
    // Rows are replaced only when the own scheme becomes selected or deselected. Editing a colour
    // in one of them also leads here through the model's signal, and remaking the rows each time
    // would take away the control in use.
    if (ownScheme != ownRowsShown_) {
        QList<QWidget*> ownRows;
        if (ownScheme)
            for (const auto& setting : model_.catalog().settings("appearance"))
                if (setting.keypath.starts_with(ownSchemeKeyPath)) ownRows.append(new SettingRow(model_, setting));
        setRows(ownSection_, ownRows);
        ownRowsShown_ = ownScheme;
    }
    ownSection_->setHidden(!ownScheme);

    menuSwitch_->setChecked(TOVIFeatures::load(model_.paths()).panelMenuButton);
}

// Runs the full refresh() even when a mode was chosen; the theme comparison there then spares the
// preview a new layout if nothing differs.
void AppearanceView::changeEvent(QEvent* event) {
    CardForm::changeEvent(event);
    // While no mode is chosen the preview follows the desktop's appearance.
    if (Theme::isAppearanceChange(event) || event->type() == QEvent::ApplicationPaletteChange) refresh();
}

} // namespace tovi
