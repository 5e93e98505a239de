#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace tovi {

// Makes a window-modal dialog read as a sheet of the window behind it: while
// it is shown the window's content is dimmed, the dialog stands centred over
// the window, and a hairline in the kit's outline colour frames it (a window
// manager's own frame and shadow may be missing). Lives as long as the dialog;
// a second attach to the same dialog does nothing.
class SheetFrame : public QObject {
public:
    static void attach(QDialog* dialog);

    static constexpr int dimmingAlpha = 90;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetFrame(QDialog* dialog);
    void dim();
    void undim();
    void centre();

    QDialog* dialog_;
    QPointer<QWidget> dimming_;
};

} // namespace tovi
