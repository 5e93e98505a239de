/*
 * Builds the labels, buttons and editors that the sections of the AI pane put in their rows.
 * Except for the two functions that return a string or a font, each hands back a widget to be
 * placed in a layout, which then gives it its parent. Both block helpers end in the one that takes
 * a widget, and labels made here go through plainLabel(), so text is shown as written.
 */
#include "TOVI_Settings/App/AI/AIPaneParts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi::AIPaneParts {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont monospacedCaption() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, so this relies on Theme sizing its fonts in
    // pixels.
    font.setPixelSize(Theme::font(TextStyle::caption).pixelSize());
    return font;
}

ThemeLabel* plainLabel(const QString& content, TextStyle style, ThemeLabel::Color color, bool wraps) {
    auto* label = new ThemeLabel(content, Theme::font(style), color);
    // Without this Qt would guess the format, and text that looks like markup would be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    return label;
}

QWidget* titledBlock(QWidget* titleLine, const QString& caption) {
    auto* block = new QWidget;
    auto* column = bareColumn(block, 2);
    column->addWidget(titleLine);
    column->addWidget(plainLabel(caption, TextStyle::caption, &Theme::secondaryText, true));
    return block;
}

QWidget* titledBlock(const QString& title, const QString& caption) {
    return titledBlock(plainLabel(title, TextStyle::body, &Theme::text), caption);
}

QPushButton* waitingButton(QPushButton* button) {
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QPlainTextEdit* growingEditor(const QString& placeholder, int fewest, int most, int minimum) {
    auto* editor = new QPlainTextEdit;
    editor->setPlaceholderText(placeholder);
    editor->setTabChangesFocus(true);
    const auto fit = [editor, fewest, most, minimum] {
        // Counts paragraphs, not wrapped lines: with limits 2 and 4, one paragraph gives 2 lines
        // and six give 4. At a line spacing of 17 the former is 2 * 17 + 14 = 48 pixels high.
        const int lines = std::clamp(editor->document()->blockCount(), fewest, most);
        editor->setFixedHeight(std::max(minimum, lines * editor->fontMetrics().lineSpacing() + 14));
    };
    // The signal below comes with a change of the count, so the first height is set by hand.
    fit();
    QObject::connect(editor, &QPlainTextEdit::blockCountChanged, editor, fit);
    return editor;
}

ThemeLabel* leftOutLine(size_t count) {
    auto* line = plainLabel(QStringLiteral("另有 %1 项未显示").arg(count), TextStyle::caption, &Theme::secondaryText);
    line->setObjectName(QStringLiteral("leftOut"));
    return line;
}

} // namespace tovi::AIPaneParts
