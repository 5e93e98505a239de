/*
 * Scrolls a pane to one of its descendants shortly after the pane is shown, when the launch
 * options name one. The filter object is a child of the pane it watches, so the two go together.
 * Its Show handler only starts a timer, which ends in the same static scroll that other code can
 * call directly.
 */
#include "TOVI_Settings/App/Shell/ScreenshotScroll.h"

#include "TOVI_Settings/App/Shell/LaunchOptions.h"
#include "TOVI_Settings/Kit/PaneColumn.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace tovi {

ScreenshotScroll::ScreenshotScroll(PaneColumn* pane) : QObject(pane) { pane->installEventFilter(this); }

void ScreenshotScroll::attach(PaneColumn* pane) { new ScreenshotScroll(pane); }

bool ScreenshotScroll::scroll(PaneColumn* pane, const QString& id) {
    QScrollArea* area = pane->scrollArea();
    if (!area || id.isEmpty()) return false;
    const QWidget* target = pane->content()->findChild<QWidget*>(id);
    if (!target) return false;
    // The scroll bar clamps the value to its range, so a target near the column's end stands below
    // the top edge.
    area->verticalScrollBar()->setValue(target->mapTo(area->widget(), QPoint(0, 0)).y());
    return true;
}

bool ScreenshotScroll::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show events come from the window system, such as a restore from minimized, and
    // must not move the column again.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (const auto id = LaunchOptions::argument(QStringLiteral("--scroll-to"))) {
            auto* pane = static_cast<PaneColumn*>(watched);
            // The pane is the timer's context: gone before then, nothing runs.
            QTimer::singleShot(delayMilliseconds, pane, [pane, id = *id] { scroll(pane, id); });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovi
