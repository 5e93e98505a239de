#include "TOVI_Settings/Kit/CommitTextField.h"

#include <QFocusEvent>
#include <algorithm>
#include <utility>

namespace tovi {

namespace {
constexpr int narrowest = 180;
}

CommitTextField::CommitTextField(const QString& value, const QString& placeholder, int maxWidth,
                                 std::function<void(const QString&)> commit, QWidget* parent)
    : QLineEdit(value, parent), value_(value), commit_(std::move(commit)) {
    setPlaceholderText(placeholder);
    setMinimumWidth(narrowest);
    setMaximumWidth(std::max(narrowest, maxWidth));
    if (maxWidth == noLimit) setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
    // Not editingFinished: it skips a focus loss when the text did not change
    // since its last emission, which is not the same as differing from the value.
    connect(this, &QLineEdit::returnPressed, this, &CommitTextField::commitIfChanged);
    // A text set from outside while the field has no focus (a screen reader
    // sets the value, inserts or deletes through setText) is a finished edit;
    // with the focus it is an edit in progress like typing. Typing announces
    // itself with textEdited just before textChanged, also while the window
    // isn't active; setValue changes the value first, so it commits nothing.
    connect(this, &QLineEdit::textEdited, this, [this] { typing_ = true; });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!std::exchange(typing_, false) && !hasFocus()) commitIfChanged();
    });
}

void CommitTextField::setValue(const QString& value) {
    value_ = value;
    if (!hasFocus()) setText(value);
}

QSize CommitTextField::sizeHint() const {
    return {maximumWidth() == noLimit ? narrowest : maximumWidth(), QLineEdit::sizeHint().height()};
}

void CommitTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The field's own context menu takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason) commitIfChanged();
}

void CommitTextField::commitIfChanged() {
    if (text() != value_ && commit_) commit_(text());
}

} // namespace tovi
