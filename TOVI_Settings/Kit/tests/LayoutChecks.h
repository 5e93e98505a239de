#pragma once

#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/Segmented.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <cmath>

namespace tovi::test {

// What a control or label is called in a failure message.
inline QString describe(const QWidget* widget) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) text = combo->currentText();
    if (text.isEmpty()) text = widget->accessibleName();
    return QStringLiteral("%1 \"%2\" (%3×%4)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text.left(40))
        .arg(widget->width())
        .arg(widget->height());
}

inline bool shownIn(const QWidget* widget, const QWidget* root) {
    return widget->isVisibleTo(root) && widget->width() > 0 && widget->height() > 0;
}

// The controls that stand in rows of buttons: push buttons of every kind,
// menu and tool buttons with a face and a text, pop-up menus, segmented
// controls.
inline bool isRowControl(const QWidget* widget) {
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const Segmented*>(widget))
        return true;
    if (const auto* tool = qobject_cast<const QToolButton*>(widget))
        return !tool->autoRaise() && !tool->text().isEmpty() && tool->toolButtonStyle() != Qt::ToolButtonIconOnly;
    return false;
}

// Pairs of buttons side by side (one parent, overlapping vertically) whose
// heights differ; empty when every row is even.
inline QStringList unevenButtonRows(const QWidget* root) {
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (isRowControl(widget) && shownIn(widget, root)) controls.append(widget);
    QStringList found;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (a->parentWidget() != b->parentWidget()) continue;
            const QRect ra = a->geometry(), rb = b->geometry();
            const bool sideBySide = ra.top() < rb.bottom() && rb.top() < ra.bottom() &&
                                    (ra.right() < rb.left() || rb.right() < ra.left());
            if (sideBySide && ra.height() != rb.height()) found << describe(a) + QStringLiteral(" beside ") + describe(b);
        }
    }
    return found;
}

// The height a label's text needs at the label's width, in its own font.
inline int textHeight(const QLabel* label) {
    const QRect area = label->contentsRect();
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        if (label->wordWrap()) document.setTextWidth(area.width());
        return int(std::floor(document.size().height()));
    }
    const QFontMetrics metrics(label->font());
    if (dynamic_cast<const ElidedLabel*>(label))
        return metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine, text).height();
    if (const auto* clamped = dynamic_cast<const ClampedLabel*>(label)) return clamped->heightForWidth(area.width());
    const int flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
    return metrics.boundingRect(QRect(0, 0, label->wordWrap() ? area.width() : 100000, 100000), flags, text).height();
}

// Labels whose text is taller than the room they were given.
inline QStringList clippedLabels(const QWidget* root) {
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!shownIn(label, root) || label->text().isEmpty() || label->text().trimmed().isEmpty()) continue;
        const int needed = textHeight(label);
        if (needed > label->contentsRect().height())
            found << describe(label) + QStringLiteral(" needs %1").arg(needed);
    }
    return found;
}

} // namespace tovi::test
