#pragma once

#include "TOVI_Settings/Kit/KeyRecorder.h"

namespace tovi {

// A recorder that always shows "＋ 添加" and hands each recorded key to `add`.
class KeyRecorderAdd : public KeyRecorder {
public:
    explicit KeyRecorderAdd(std::function<void(const QString&)> add, QWidget* parent = nullptr);
};

} // namespace tovi
