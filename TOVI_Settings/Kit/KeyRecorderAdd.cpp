/*
 * Sets up a KeyRecorder with an empty value, a fixed placeholder and a tooltip.
 */
#include "TOVI_Settings/Kit/KeyRecorderAdd.h"

namespace tovi {

KeyRecorderAdd::KeyRecorderAdd(std::function<void(const QString&)> add, QWidget* parent)
    : KeyRecorder(QString(), QStringLiteral("＋ 添加"), std::move(add), parent) {
    setToolTip(QStringLiteral("添加一个快捷键：点击后按下组合键"));
}

} // namespace tovi
