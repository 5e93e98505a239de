#pragma once

#include <QLineEdit>
#include <functional>

namespace tovi {

// A one-line text field that hands its text on only when the user is done:
// on Return, when it loses focus, and when its text is set rather than typed
// while it has no focus (as a screen reader does), each time only when the text differs from
// the value it was given. The text is passed exactly as typed. A new value from
// outside replaces the text only while the field has no focus, so an edit in
// progress is never overwritten.
class CommitTextField : public QLineEdit {
public:
    // The maxWidth of a field without an upper limit, which takes all the width it is given.
    static constexpr int noLimit = QWIDGETSIZE_MAX;

    CommitTextField(const QString& value, const QString& placeholder, int maxWidth,
                    std::function<void(const QString&)> commit, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    void setValue(const QString& value);

    QSize sizeHint() const override;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void commitIfChanged();

    QString value_;
    bool typing_ = false;  // the text change under way comes from an edit by the user
    std::function<void(const QString&)> commit_;
};

} // namespace tovi
