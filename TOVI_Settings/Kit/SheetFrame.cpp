/*
 * Watches a dialog through an event filter. Show lays a translucent child over the parent's window
 * and centres the dialog on it, Hide deletes that child, and Paint draws a border. The translucent
 * child filters the window's events in turn, to follow its size. Both filters return false, so
 * neither keeps an event from the widget it watches.
 */
#include "TOVI_Settings/Kit/SheetFrame.h"

#include "TOVI_Settings/Kit/KitStyle.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>

namespace tovi {

namespace {

// A veil over the window's content that takes the clicks meant for it.
class Dimming : public QWidget {
public:
    explicit Dimming(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        // A child gets no Resize event when only its window changes size, so the layer watches the
        // window.
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, SheetFrame::dimmingAlpha));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

} // namespace

void SheetFrame::attach(QDialog* dialog) {
    static const char* const attached = "tovi.sheetFrame";
    if (dialog->property(attached).toBool()) return;
    dialog->setProperty(attached, true);
    new SheetFrame(dialog);
}

SheetFrame::SheetFrame(QDialog* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

bool SheetFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != dialog_) return false;
    switch (event->type()) {
    case QEvent::Show:
        dim();
        centre();
        break;
    case QEvent::Hide:
        undim();
        break;
    case QEvent::Paint: {
        // Drawn before the dialog's children, around its edge.
        QPainter painter(dialog_);
        painter.setPen(QPen(KitStyle::fieldBorder(), 1));
        // A pen 1 wide covers half a unit on each side of its path, so the inset keeps the line
        // inside: at width 100 it runs from 0.5 to 99.5.
        painter.drawRect(QRectF(dialog_->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    default:
        break;
    }
    return false;
}

void SheetFrame::dim() {
    QWidget* behind = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
    if (!behind || dimming_) return;
    dimming_ = new Dimming(behind);
}

void SheetFrame::undim() {
    // Deleting clears the QPointer, so the next Show passes the check in dim() and builds a new
    // layer.
    if (dimming_) delete dimming_;
}

void SheetFrame::centre() {
    QWidget* behind = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
    if (!behind) return;
    const QRect frame = behind->frameGeometry();
    const QSize size = dialog_->frameGeometry().size();
    dialog_->move(frame.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace tovi
