#pragma once

#include "TOVI_Settings/Kit/BareLayout.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include "TOVICore/Support/Cancellation.h"

#include <QFont>
#include <QString>

#include <exception>
#include <string>
#include <variant>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The small helpers the sections of the AI pane share.
namespace tovi::AIPaneParts {

QString text(const std::string& utf8);

// The caption font's monospaced variant.
QFont monospacedCaption();
ThemeLabel* plainLabel(const QString& content, TextStyle style, ThemeLabel::Color color, bool wraps = false);
// A title line over a wrapped secondary caption, 2 apart.
QWidget* titledBlock(QWidget* titleLine, const QString& caption);
QWidget* titledBlock(const QString& title, const QString& caption);

// A button that is disabled while the work it starts runs. A click gives it no
// focus (Tab still does): disabling a focused button moves the focus on, and
// the pane would scroll to wherever it went.
QPushButton* waitingButton(QPushButton* button);
// A plain-text editor as tall as its lines, between `fewest` and `most` lines
// (and never below `minimum` pixels).
QPlainTextEdit* growingEditor(const QString& placeholder, int fewest, int most, int minimum = 0);
// The line after a list cut at AIAssistantView::maxListRows.
ThemeLabel* leftOutLine(size_t count);

// The outcome of a task run on the thread pool: its value, the description of
// the error it threw, or its cancellation, which ends quietly.
template <typename T>
using Outcome = std::variant<T, std::string, Cancelled>;

template <typename T, typename Work>
Outcome<T> attempt(Work work) {
    try {
        return work();
    } catch (const Cancelled& cancelled) {
        return cancelled;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

} // namespace tovi::AIPaneParts
