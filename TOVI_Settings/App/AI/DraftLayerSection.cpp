/*
 * Shows the draft layer's switch and, while the stored flag is on, the picker for its delay.
 * rows() builds new widgets from the flags each time, for the constructor as well as for
 * refresh(), so no control's state has to be kept in step. The controls write their one flag
 * through updateFeatures(), and the rows follow with the next refresh().
 */
#include "TOVI_Settings/App/AI/DraftLayerSection.h"

#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchRow.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/TOVIFeatures.h"

#include <QComboBox>

namespace tovi {

using namespace AIPaneParts;

DraftLayerSection::DraftLayerSection(SettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("draftLayer"));
    CardForm::makeSection(this, QStringLiteral("输入图层"), rows());
}

void DraftLayerSection::refresh() { CardForm::setRows(this, rows()); }

QList<QWidget*> DraftLayerSection::rows() {
    const TOVIFeatures features = TOVIFeatures::load(model_.paths());
    const QString title = QStringLiteral("输入图层");
    auto* draft = new SwitchRow(titledBlock(
        title, QStringLiteral("打出的字先停在光标处（带下划线），不立刻进入应用：回车上屏，Backspace 修改，按 Ctrl+Alt+P 选择翻译、润色等动作后再上屏。终端、代码编辑器、启动器和密码管理器中不启用。")));
    draft->toggle()->setAccessibleName(title);
    draft->toggle()->setChecked(features.draftLayer);
    connect(draft->toggle(), &Switch::clicked, this, [this](bool on) {
        // Sets this one flag in the record passed in, rather than writing back the `features`
        // loaded above, which may be out of date by the time of the click.
        model_.updateFeatures([on](TOVIFeatures& stored) { stored.draftLayer = on; });
    });
    QList<QWidget*> rows{draft};
    if (Notice* notice = FrontendNotice::make(model_)) rows.prepend(notice);
    // Decided by the stored flag, not by the switch, so the picker appears once the change is
    // stored and the rows are made again.
    if (!features.draftLayer) return rows;

    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("draftAutoCommit"));
    picker->setAccessibleName(QStringLiteral("自动上屏"));
    picker->addItem(QStringLiteral("不自动上屏"), 0);
    picker->addItem(QStringLiteral("3 秒后"), 3);
    picker->addItem(QStringLiteral("5 秒后"), 5);
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(static_cast<int>(features.draftAutoCommit))));
    // Leaves the picker blank for a value it doesn't offer. A stored 10 isn't found, the data
    // reads as 0, and 10 differs from it; a fractional 3.5 would be cut to 3 and select "3 秒后",
    // but then differ and be deselected.
    if (features.draftAutoCommit != picker->currentData().toInt()) picker->setCurrentIndex(-1);
    activateOnListSelection(picker);
    // activated comes from a choice by the user, so setting the index above writes nothing back.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const int seconds = picker->itemData(index).toInt();
        model_.updateFeatures([seconds](TOVIFeatures& stored) { stored.draftAutoCommit = seconds; });
    });
    rows << new LabeledRow(
        titledBlock(QStringLiteral("自动上屏"),
                    QStringLiteral("停止打字这么久之后，草稿自动进入应用。正在选词、选择动作或等待 AI 结果时不计时。")),
        picker);
    return rows;
}

} // namespace tovi
