#pragma once

#include "TOVICore/Features/HotkeyRecording.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovi {

// Records one hot key as a RIME key name: a click starts recording, the next
// chord is saved once every key and modifier is up, Escape cancels. While it
// records, the key events of its window go to the recording only (shortcuts
// included), and anything that takes the user elsewhere ends it without a
// change: a second click, losing focus, hiding, disabling, the window or the
// application going inactive, the deadline, destruction. Only a recorded chord
// calls `commit`.
class KeyRecorder : public QPushButton {
public:
    KeyRecorder(const QString& value, std::optional<QString> placeholder, std::function<void(const QString&)> commit,
                QWidget* parent = nullptr);
    ~KeyRecorder() override;

    const QString& value() const { return value_; }
    void setValue(const QString& value);
    void setPlaceholder(std::optional<QString> placeholder);
    void setCommit(std::function<void(const QString&)> commit);

    bool isRecording() const { return recording_.active(); }
    // Ends any recording without a change.
    void stop();

    // How long a recording waits for a chord.
    std::chrono::milliseconds deadline{std::chrono::seconds(20)};
    // Sounds when a chord has no name or a recording can't start.
    std::function<void()> beep;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggleRecording();
    void start();
    // Feeds one key event of the window to the recording.
    void handle(const QKeyEvent& event);
    void refreshTitle();

    QString value_;
    std::optional<QString> placeholder_;
    std::function<void(const QString&)> commit_;
    HotkeyRecording recording_;
    uint64_t generation_ = 0;
    std::optional<uint64_t> token_;  // the generation the running recording started with
    QPointer<QWidget> recordingWindow_;
    QMetaObject::Connection stateConnection_;
    QTimer* deadlineTimer_;
};

} // namespace tovi
