#pragma once

#include <QObject>

namespace tovi {

class PaneColumn;

// "--scroll-to <id>": each time the pane is shown, 0.6 s later, scrolls its
// column so that the descendant whose objectName is the id stands at the top
// of the visible area, without animation. Without the option, or when nothing
// carries the id, the pane stays where it is; a pane gone by then is left alone.
class ScreenshotScroll : public QObject {
public:
    // Attaches to the pane for its lifetime.
    static void attach(PaneColumn* pane);

    static constexpr int delayMilliseconds = 600;

    // Scrolls the pane's column to the descendant with that objectName now;
    // false when the column doesn't scroll or nothing carries the id.
    static bool scroll(PaneColumn* pane, const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScreenshotScroll(PaneColumn* pane);
};

} // namespace tovi
