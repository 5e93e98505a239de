/*
 * Scrolls a pane to a named descendant some time after the pane is shown, using an event filter on
 * the pane and a one-shot timer.
 */
#include "TOVI_Settings/Kit/ScreenshotScroll.h"

#include "TOVI_Settings/Kit/PaneColumn.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace tovi {

ScreenshotScroll::ScreenshotScroll(PaneColumn* pane, QString id) : QObject(pane), id_(std::move(id)) {
    pane->installEventFilter(this);
}

void ScreenshotScroll::attach(PaneColumn* pane, const std::optional<QString>& id) {
    if (id) new ScreenshotScroll(pane, *id);
}

bool ScreenshotScroll::scroll(PaneColumn* pane, const QString& id) {
    QScrollArea* area = pane->scrollArea();
    if (!area || id.isEmpty()) return false;
    const QWidget* target = pane->content()->findChild<QWidget*>(id);
    if (!target) return false;
    // The position is taken within the scrolled widget, so the current scroll offset doesn't
    // matter. The bar clamps the value, so a target near the end stops below the top.
    area->verticalScrollBar()->setValue(target->mapTo(area->widget(), QPoint(0, 0)).y());
    return true;
}

bool ScreenshotScroll::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous shows come from the window system, such as a restored window, and start no
    // scroll.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        auto* pane = static_cast<PaneColumn*>(watched);
        // The pane is the timer's context: gone before then, nothing runs.
        QTimer::singleShot(delayMilliseconds, pane, [pane, id = id_] { scroll(pane, id); });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovi
