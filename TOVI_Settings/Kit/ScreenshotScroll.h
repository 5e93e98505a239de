#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tovi {

class PaneColumn;

// For pictures of a pane scrolled down ("--scroll-to <id>"): each time the
// pane is shown, 0.6 s later, scrolls its column so that the descendant whose
// objectName is the id stands at the top of the visible area, without
// animation. Without an id, or when nothing carries it, the pane stays where
// it is; a pane gone by then is left alone.
class ScreenshotScroll : public QObject {
public:
    // Attaches to the pane for its lifetime; nothing without an id.
    static void attach(PaneColumn* pane, const std::optional<QString>& id);

    static constexpr int delayMilliseconds = 600;

    // Scrolls the pane's column to the descendant with that objectName now;
    // false when the column doesn't scroll or nothing carries the id.
    static bool scroll(PaneColumn* pane, const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenshotScroll(PaneColumn* pane, QString id);

    QString id_;
};

} // namespace tovi
