/*
 * Turns the model's deploy state, stage, pending changes and import flag into one line of text
 * with a symbol, colour and tooltip. All four signals lead to refresh(), which picks the content
 * and hands it to show(). That method compares the new content with applied_ and leaving_ to
 * decide between swapping at once, fading in and fading out, while setContent() fills the labels.
 * When a fade out ends, the callback kept in afterFade_ empties them.
 */
#include "TOVI_Settings/App/Shell/DeployStatus.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Maintenance/SquirrelImporter.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <utility>

namespace tovi {
namespace {

// show() recognises a finished run by comparing against these two texts, so they decide the fading
// as well as the wording.
const QString appliedText = QStringLiteral("已生效");
const QString syncedText = QStringLiteral("已同步");

} // namespace

DeployStatus::DeployStatus(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new Spinner(14, this)), icon_(new QLabel(this)), text_(new QLabel(this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    text_->setFont(Theme::font(TextStyle::callout));
    text_->setWordWrap(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    fadeAnimation_.setDuration(200);
    fadeAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&fadeAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setOpacity(value.toDouble()); });
    connect(&fadeAnimation_, &QVariantAnimation::finished, this, [this] {
        // Stopping an animation short of its end does not emit finished, so an interrupted fade
        // never runs its callback. The callback is moved out before the call, which leaves
        // afterFade_ empty for any fade it might start.
        leaving_ = false;
        if (auto then = std::exchange(afterFade_, {})) then();
    });

    connect(&model_, &SettingsModel::deployStateChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::deployStageChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::hasPendingChangesChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::justImportedChanged, this, &DeployStatus::refresh);
    refresh();
}

// isHidden() looks at the label's own flag, so the answer holds even while the window is not on
// screen.
QString DeployStatus::text() const { return text_->isHidden() ? QString() : text_->text(); }

bool DeployStatus::isSpinning() const { return !spinner_->isHidden(); }

void DeployStatus::refresh() {
    using Kind = SettingsModel::DeployState::Kind;
    // The order of the branches is their precedence: waiting changes cover an earlier success, but
    // not a failure or a running deploy.
    const auto& state = model_.deployState();
    spinner_->setHidden(state.kind != Kind::deploying);
    if (state.kind == Kind::deploying) {
        const QString stage = QString::fromStdString(model_.deployStage());
        show(stage.isEmpty() ? QStringLiteral("正在应用…") : stage, {}, Theme::secondaryText(), {});
    } else if (state.kind == Kind::failed) {
        show(QStringLiteral("应用失败"), QStringLiteral("exclamationmark.triangle.fill"), Theme::warning(),
             QString::fromStdString(state.message));
    } else if (model_.hasPendingChanges()) {
        show(QStringLiteral("即将应用…"), {}, Theme::secondaryText(), {});
    } else if (state.kind == Kind::succeeded) {
        // Read afresh each time: the report belongs to the import that just ran.
        const auto report = model_.justImported() ? SquirrelImporter::Report::load(model_.paths()) : std::nullopt;
        QStringList warnings;
        if (report)
            for (const auto& warning : report->warnings) warnings.append(QString::fromStdString(warning));
        if (!state.loadsAtNextStart.empty()) {
            // Nothing took effect yet; the import's warnings wait in the tip.
            show(FrontendTexts::takesEffectAtNextStart(state.loadsAtNextStart), QStringLiteral("clock"),
                 Theme::secondaryText(), warnings.join(QLatin1Char('\n')));
        } else if (!warnings.empty()) {
            show(QStringLiteral("配置已生效，导入有提醒"), QStringLiteral("exclamationmark.triangle.fill"), Theme::warning(),
                 warnings.join(QLatin1Char('\n')));
        } else {
            show(state.synced ? syncedText : appliedText, QStringLiteral("checkmark.circle.fill"), Theme::success(), {});
        }
    } else {
        // Empty text may not clear the labels at once, because show() first lets an applied text
        // fade away.
        show({}, {}, Theme::secondaryText(), {});
    }
}

void DeployStatus::show(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip) {
    const bool applied = text == appliedText || text == syncedText;
    const bool wasApplied = applied_;
    // Updated before the fade begins, so a second refresh with nothing to show no longer counts as
    // leaving the applied state. It reaches the leaving_ check below and lets the running fade
    // finish.
    applied_ = applied;
    if (wasApplied && !applied && text.isEmpty()) {
        // "已生效" fades out before the status empties.
        fade(0, [this, symbol, color, tooltip] { setContent({}, symbol, color, tooltip); });
        return;
    }
    if (leaving_ && text.isEmpty()) return;
    setContent(text, symbol, color, tooltip);
    // Going from one applied text to the other swaps the words without a new fade, as does a
    // repeated refresh.
    if (applied && !wasApplied) {
        setOpacity(0);
        fade(1, {});
    } else if (!applied && (leaving_ || opacity() < 1)) {
        // Other texts appear at full opacity. Without this reset they would be invisible after a
        // completed fade out, which leaves the opacity at 0, and an interrupted fade would go on
        // to empty them.
        fadeAnimation_.stop();
        leaving_ = false;
        setOpacity(1);
    }
}

void DeployStatus::setContent(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip) {
    symbol_ = symbol;
    text_->setText(text);
    text_->setHidden(text.isEmpty());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, color);
    text_->setPalette(palette);
    icon_->setHidden(symbol.isEmpty());
    if (!symbol.isEmpty()) icon_->setPixmap(Symbols::icon(symbol, color, 14).pixmap(14, 14));
    setToolTip(tooltip);
    adjustSize();
}

// A disabled effect draws nothing differently, so it counts as 1 whatever value it stores.
double DeployStatus::opacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1; }

void DeployStatus::setOpacity(double opacity) {
    opacity_->setOpacity(opacity);
    // Drawn straight when opaque: the effect paints through an offscreen pixmap.
    opacity_->setEnabled(opacity < 1);
}

void DeployStatus::fade(double to, std::function<void()> then) {
    // The old animation stops before its callback is replaced. Starting from the current opacity
    // lets a fade be reversed halfway without a jump.
    fadeAnimation_.stop();
    leaving_ = to == 0;
    afterFade_ = std::move(then);
    fadeAnimation_.setStartValue(opacity());
    fadeAnimation_.setEndValue(to);
    fadeAnimation_.start();
}

void DeployStatus::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours are fixed in the label's palette and the icon's pixmap, so a repaint alone would
    // keep the old ones.
    if (Theme::isAppearanceChange(event)) refresh();
}

} // namespace tovi
