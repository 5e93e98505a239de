/*
 * Maps the model's deploy state, stage, pending-changes flag and import flag to one line of text
 * with an optional spinner, icon and tooltip. Model signals and theme changes all end in
 * refresh(), which rereads the inputs, picks one case and hands it to show(), where the text and
 * icon are written. Since refresh() builds on nothing from the previous call, signals may repeat
 * or arrive in any order.
 */
#include "TOVI_Settings/App/DeployStatus.h"

#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Maintenance/SquirrelImporter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace tovi {

DeployStatus::DeployStatus(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new Spinner(14, this)), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    layout->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    text_->setFont(Theme::font(TextStyle::callout));
    text_->setWordWrap(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(&model_, &SettingsModel::deployStateChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::deployStageChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::hasPendingChangesChanged, this, &DeployStatus::refresh);
    connect(&model_, &SettingsModel::justImportedChanged, this, &DeployStatus::refresh);
    // The signals report later changes only, so the first state has to be read here.
    refresh();
}

// isHidden() reads the label's own flag, so the answer is right even before the window is on
// screen, when isVisible() would be false.
QString DeployStatus::text() const { return text_->isHidden() ? QString() : text_->text(); }

bool DeployStatus::isSpinning() const { return !spinner_->isHidden(); }

// The order of the tests is the priority: a running or failed deploy outranks pending changes, and
// these outrank an earlier success. With a failed run and new edits waiting, the text stays
// "应用失败".
void DeployStatus::refresh() {
    using Kind = SettingsModel::DeployState::Kind;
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
        // A missing report and one without warnings both end in the plain success text. Two
        // warnings give a tooltip of two lines.
        if (report && !report->warnings.empty()) {
            QStringList warnings;
            for (const auto& warning : report->warnings) warnings.append(QString::fromStdString(warning));
            show(QStringLiteral("配置已生效，导入有提醒"), QStringLiteral("exclamationmark.triangle.fill"), Theme::warning(),
                 warnings.join(QLatin1Char('\n')));
        } else {
            show(QStringLiteral("已生效"), QStringLiteral("checkmark.circle.fill"), Theme::success(), {});
        }
    } else {
        show({}, {}, Theme::secondaryText(), {});
    }
}

void DeployStatus::show(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip) {
    symbol_ = symbol;
    text_->setText(text);
    text_->setHidden(text.isEmpty());
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, color);
    text_->setPalette(palette);
    icon_->setHidden(symbol.isEmpty());
    if (!symbol.isEmpty()) icon_->setPixmap(Symbols::icon(symbol, color, 14).pixmap(14, 14));
    setToolTip(tooltip);
    // The size policy is fixed, so the widget is resized to its new hint whenever the text or icon
    // changes.
    adjustSize();
}

void DeployStatus::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours are baked into the label's palette and the icon's pixmap, so both must be made
    // again for the new appearance.
    if (Theme::isAppearanceChange(event)) refresh();
}

} // namespace tovi
