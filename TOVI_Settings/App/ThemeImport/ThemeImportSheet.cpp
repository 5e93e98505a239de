/*
 * Asks what to do with one decoded theme: previews it, tells what importing it would change, and
 * passes the chosen target, layout and activation to the model. The constructor builds the widgets
 * once; refresh() fills in what depends on the model or on the layout box. It runs again on each
 * new revision and on a queue change that leaves this theme first. The buttons don't close the
 * sheet directly. They call the model, and closeWhenGone() closes the sheet once another theme, or
 * none, heads the queue.
 */
#include "TOVI_Settings/App/ThemeImport/ThemeImportSheet.h"

#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SheetFrame.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Workspace/ConfigTarget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovi {
namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QColor noteRed() { return {255, 59, 48}; }

// Takes a white level from 0 to 1: 0.93 gives 237 in each channel, 0.16 gives 41.
QColor grey(double white) {
    const int level = qRound(white * 255);
    return {level, level, level};
}

// A desktop of one grey behind the preview, its name in the top-left corner.
class Desktop : public QWidget {
public:
    Desktop(const QString& name, double fill, double label, PanelPreview* preview) : fill_(fill) {
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(8, 16, 8, 16);
        layout->addWidget(preview, 0, 0, Qt::AlignCenter);
        // The caption stays out of the layout, so it takes no room and the preview remains
        // centred.
        auto* caption = new QLabel(name, this);
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(Theme::font(TextStyle::caption));
        // The desktop keeps its grey in light and dark appearance, so its caption gets a fixed
        // colour as well.
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, grey(label));
        caption->setPalette(palette);
        caption->move(8, 8);
        caption->adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, grey(fill_));
    }

private:
    double fill_;
};

// A note: a symbol and a wrapping text in one colour.
QWidget* noteRow(const QString& symbol, ThemeLabel::Color color, ThemeLabel** text) {
    // The caller gets the row, to show or hide as a whole, and through the last parameter the
    // label inside it, to fill later. The label's parent is this row, which notes() relies on.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel(symbol, color, 13), 0, Qt::AlignTop);
    *text = new ThemeLabel(QString(), Theme::font(TextStyle::callout), color);
    (*text)->setWordWrap(true);
    layout->addWidget(*text, 1);
    return row;
}

} // namespace

// The payload is computed from the member, because the parameter has been moved from by then.
// decoded_ must therefore stay declared before payload_, as members are initialised in the order
// of declaration. The payload identifies this theme in the queue later on.
ThemeImportSheet::ThemeImportSheet(SettingsModel& model, ThemePackage::Decoded decoded, ThemeImportPlan::Target target,
                                   bool adoptLayout, QWidget* parent)
    : QDialog(parent),
      model_(model),
      decoded_(std::move(decoded)),
      payload_(decoded_.package.payload()),
      target_(target),
      adoptLayout_(adoptLayout) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(680);
    SheetFrame::attach(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new SymbolLabel(QStringLiteral("paintpalette.fill"), &Theme::accentText, 28), 0, Qt::AlignTop);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(2);
    title_ = new QLabel(QStringLiteral("导入主题「%1」").arg(text(decoded_.package.name)));
    // The name comes with the imported package; as plain text, tags in it are shown and not
    // interpreted.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::font(TextStyle::headline));
    subtitle_ = new ThemeLabel(QString(), Theme::font(TextStyle::callout), &Theme::secondaryText);
    headings->addWidget(title_);
    headings->addWidget(subtitle_);
    header->addLayout(headings, 1);
    column->addLayout(header);

    // The fallback themes only fill the previews until refresh() sets the real one at the end of
    // the constructor.
    lightPreview_ = new PanelPreview(PanelTheme::fallback(), PanelState::sample());
    darkPreview_ = new PanelPreview(PanelTheme::fallback(), PanelState::sample());
    auto* previews = new QVBoxLayout;
    previews->setSpacing(10);
    previews->addWidget(new Desktop(QStringLiteral("浅色桌面"), 0.93, 0.35, lightPreview_));
    previews->addWidget(new Desktop(QStringLiteral("深色桌面"), 0.16, 0.75, darkPreview_));
    column->addLayout(previews);

    auto* notes = new QVBoxLayout;
    notes->setSpacing(8);
    contrast_ = noteRow(QStringLiteral("exclamationmark.triangle.fill"), &Theme::warning, &contrastText_);
    replacement_ = noteRow(QStringLiteral("arrow.triangle.2.circlepath"), &noteRed, &replacementText_);
    skipped_ = noteRow(QStringLiteral("info.circle"), &Theme::secondaryText, &skippedText_);
    notes->addWidget(contrast_);
    notes->addWidget(replacement_);
    notes->addWidget(skipped_);
    layoutBox_ = new QCheckBox(QStringLiteral("同时采用主题的布局（圆角、边距、间距、字号），与官网预览一致"));
    layoutBox_->setFont(Theme::font(TextStyle::callout));
    layoutBox_->setChecked(adoptLayout_);
    // clicked comes from a press of the box and not from setChecked(), so setting the box in code
    // doesn't run this. The preview, the contrast note and the layout text all depend on the
    // choice, hence the refresh.
    connect(layoutBox_, &QCheckBox::clicked, this, [this](bool on) {
        adoptLayout_ = on;
        refresh();
    });
    notes->addWidget(layoutBox_);
    layoutText_ = new ThemeLabel(QString(), Theme::font(TextStyle::callout), &Theme::secondaryText);
    layoutText_->setWordWrap(true);
    notes->addWidget(layoutText_);
    column->addLayout(notes);

    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(10);
    auto* targetLabel = new QLabel(QStringLiteral("用于"));
    // The segments must keep the order of Target::allCases(): the handler below uses the index as
    // a position in it, and refresh() selects the segment by the target's value.
    picker_ = new Segmented({{QStringLiteral("浅色模式"), {}}, {QStringLiteral("深色模式"), {}}, {QStringLiteral("两者"), {}}});
    picker_->setMaximumWidth(360);
    picker_->setAccessibleName(QStringLiteral("用于"));
    connect(picker_, &Segmented::activated, this, [this](int index) {
        // No refresh is needed, since neither the preview nor the import plan takes the target
        // into account.
        target_ = ThemeImportPlan::Target::allCases()[static_cast<size_t>(index)];
    });
    targetRow->addWidget(targetLabel);
    targetRow->addWidget(picker_);
    targetRow->addStretch();
    column->addLayout(targetRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    caption_ = new ThemeLabel(QString(), Theme::font(TextStyle::callout), &Theme::secondaryText);
    cancel_ = new QPushButton(QStringLiteral("取消"));
    importOnly_ = new QPushButton(QStringLiteral("仅导入"));
    enable_ = new ProminentButton(QStringLiteral("导入并启用"));
    // Keeps Return on the default button, 导入并启用, even when one of these two has the focus.
    cancel_->setAutoDefault(false);
    importOnly_->setAutoDefault(false);
    enable_->setDefault(true);
    buttons->addWidget(caption_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(importOnly_);
    buttons->addWidget(enable_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ThemeImportSheet::reject);
    connect(importOnly_, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(enable_, &QPushButton::clicked, this, [this] { confirm(true); });

    connect(&model_, &SettingsModel::revisionChanged, this, &ThemeImportSheet::refresh);
    connect(&model_, &SettingsModel::themeImportsChanged, this, &ThemeImportSheet::closeWhenGone);
    // Comes last because it writes to nearly every widget created above.
    refresh();
}

// An unsigned package with the id "ink" reads "未署名 · ID ink". For a built-in theme the id gives
// way to the remark that the built-in version is used.
QString ThemeImportSheet::subtitle(const ThemePackage& package, bool isBuiltIn) {
    const QString author = package.author ? QStringLiteral("作者 ") + text(*package.author) : QStringLiteral("未署名");
    const QString origin = isBuiltIn ? QStringLiteral("与内置主题同名，将直接切换到内置版本")
                                     : QStringLiteral("ID ") + text(package.id);
    return author + QStringLiteral(" · ") + origin;
}

// A ratio of 2.94 gives a note that reads 2.9:1, with the decimal sign of the user's locale;
// exactly 3.0 gives none.
std::optional<QString> ThemeImportSheet::contrastNote(double ratio) {
    if (!(ratio < 3.0)) return std::nullopt;  // NaN included
    return QStringLiteral("文字对比度偏低（%1:1），可能看不清。").arg(QLocale().toString(ratio, 'f', 1));
}

// Collects the texts in their order on screen. It asks isHidden(), not isVisible(), so the answer
// is also right before the sheet is opened; for the three notes the row around the label carries
// that flag. The layout text is always part of the result.
QStringList ThemeImportSheet::notes() const {
    QStringList shown;
    for (const ThemeLabel* label : {contrastText_, replacementText_, skippedText_})
        if (!label->parentWidget()->isHidden()) shown.append(label->text());
    if (!layoutBox_->isHidden()) shown.append(layoutBox_->text());
    shown.append(layoutText_->text());
    return shown;
}

QString ThemeImportSheet::title() const { return title_->text(); }
QString ThemeImportSheet::subtitleText() const { return subtitle_->text(); }
QString ThemeImportSheet::queueCaption() const { return caption_->isHidden() ? QString() : caption_->text(); }

// The box starts from the caller's choice even when the package has no layout, so adoptLayout_
// alone may be true with nothing to adopt. The preview and confirm() both use this value and so
// agree.
bool ThemeImportSheet::effectiveLayout() const { return adoptLayout_ && decoded_.package.layout.has_value(); }

// Safe to repeat: it derives everything from decoded_, the user's choices and the model's present
// state, and changes neither the choices nor the model.
void ThemeImportSheet::refresh() {
    const ThemePackage& package = decoded_.package;
    ConfigLayers::Entries generated;
    try {
        generated = model_.store().layers().generatedPatch(ConfigTarget::frontend());
    } catch (const std::exception&) {
        // An unreadable layer plans as an empty one.
    }
    const ThemeImportPlan plan(package, model_.store().previewFrontend(), generated);
    subtitle_->setText(subtitle(package, plan.isBuiltIn));

    // One preview theme, the light one, on both desktops.
    const PanelTheme theme = model_.theme(package, false, effectiveLayout());
    lightPreview_->setThemeAndState(theme, PanelState::sample());
    darkPreview_->setThemeAndState(theme, PanelState::sample());

    const auto contrast = contrastNote(theme.minimumTextContrast());
    // A hidden row leaves the column's layout, so notes that don't apply leave no gap.
    contrast_->setHidden(!contrast);
    contrastText_->setText(contrast.value_or(QString()));
    replacement_->setHidden(!plan.replaces);
    replacementText_->setText(plan.replaces ? QStringLiteral("将替换之前导入的「%1」。").arg(text(*plan.replaces)) : QString());
    QStringList ignored;
    for (const auto& key : decoded_.ignoredKeys) ignored.append(text(key));
    skipped_->setHidden(ignored.isEmpty());
    skippedText_->setText(QStringLiteral("已忽略不支持的字段：") + ignored.join(QStringLiteral("、")));
    // Without a layout the box disappears and the text speaks of colours only, whatever
    // adoptLayout_ holds. With one, the text follows the box.
    layoutBox_->setHidden(!package.layout);
    layoutText_->setText(!package.layout ? QStringLiteral("这个主题只包含颜色，不会改动你的字体、布局或「我的配色」。")
                         : adoptLayout_  ? QStringLiteral("会替换你在「外观」里设置的这些数值；字体、横竖排与「我的配色」不变。")
                                         : QStringLiteral("只导入颜色，沿用你当前的布局。"));

    picker_->setValue(static_cast<int>(target_.value()));
    // The size is cast before the subtraction, so an empty queue gives -1 and not a huge unsigned
    // number. This theme isn't counted: with three in the queue, the caption says 2.
    const auto waiting = static_cast<int>(model_.themeImports().size()) - 1;
    caption_->setHidden(waiting < 1);
    caption_->setText(QStringLiteral("还有 %1 个主题等待确认").arg(waiting));
    // A built-in theme has nothing to import, so only the button that enables it remains, under a
    // shorter name.
    importOnly_->setHidden(plan.isBuiltIn);
    enable_->setText(plan.isBuiltIn ? QStringLiteral("启用") : QStringLiteral("导入并启用"));
}

// Passes on the choices as they stand at the click. The sheet stays open until the model takes the
// theme off the queue.
void ThemeImportSheet::confirm(bool activate) { model_.confirmThemeImport(activate, target_, effectiveLayout()); }

// QDialog also calls this for Escape and for the window's close button, so those cancel the import
// in the model just as 取消 does.
void ThemeImportSheet::reject() { model_.cancelThemeImport(); }

// accept() and other QDialog paths that end here have no effect while closing_ is false.
void ThemeImportSheet::done(int result) {
    // Only the model closes the sheet, by taking its theme off the queue.
    if (closing_) QDialog::done(result);
}

// Compares payloads because the queue may have been rebuilt or extended meanwhile. If this theme
// is still first, only the number of waiting themes may have changed, and the refresh updates it.
void ThemeImportSheet::closeWhenGone() {
    const auto& queue = model_.themeImports();
    if (!queue.empty() && queue.front().package.payload() == payload_) {
        refresh();
        return;
    }
    closing_ = true;
    // The result is Accepted for a cancelled theme too, so it doesn't tell whether the import was
    // confirmed. The finished signal sent from here is what lets the opener delete the sheet.
    QDialog::done(QDialog::Accepted);
}

} // namespace tovi
