#include "TOVI_Settings/Kit/PaneColumn.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace tovi {

namespace {

constexpr int verticalPadding = 24;

// A frameless vertical scroll area whose viewport paints the canvas (a scroll
// area receives its viewport's paint events).
class CanvasScrollArea : public QScrollArea {
public:
    CanvasScrollArea() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        // It paints all of itself in the opaque canvas colour: what lies
        // beneath (the column's and the window's canvas) isn't painted first.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override { QPainter(viewport()).fillRect(event->rect(), Theme::canvas()); }
    void changeEvent(QEvent* event) override {
        QScrollArea::changeEvent(event);
        if (Theme::isAppearanceChange(event)) viewport()->update();
    }
    // The scroll bar follows a new range only on the next turn of the event
    // loop: a new pane taller than the window would be laid out and painted
    // without it, then narrower again. It is shown or hidden at once instead.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        const QScrollBar* bar = verticalScrollBar();
        if (settling_ || (bar->maximum() > bar->minimum()) == bar->isVisibleTo(this)) return;
        settling_ = true;
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
        settling_ = false;
    }

private:
    bool settling_ = false;
};

// Places the content by the width rule whenever its width or the content's
// size hint changes. No layout: the content's fixed width must not become a
// minimum width of the column.
class Sheet : public QWidget {
public:
    Sheet(QWidget* content, bool scrolls) : content_(content), scrolls_(scrolls) {
        content->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return 2 * verticalPadding + contentHeight(PaneColumn::columnWidth(width), QWIDGETSIZE_MAX);
    }
    // The height for the width its parent offers (the scroll area's viewport
    // or the column), which is the width the content is asked about anyway:
    // a new sheet's own width is a default until it is first placed, and
    // asking the content about two widths in turn lays every wrapped label
    // out again each time.
    QSize sizeHint() const override { return {0, heightForWidth(parentWidget() ? parentWidget()->width() : width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            heights_.clear();
            place();
            updateGeometry();  // the scroll area sizes the sheet again
            break;
        case QEvent::Show:
            // Hidden, the sheet is not told of the content's changes; the
            // content's first layout on screen tells it anew.
            heights_.clear();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Its height for the width; in a fixed column a content that can grow
    // vertically takes all the height there is.
    int contentHeight(int width, int available) const {
        if (!scrolls_ && (content_->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) return available;
        return std::min(naturalHeight(width), available);
    }

    // The scroll area asks for the sheet's size hint many times while a new
    // pane's nested layouts settle, and each answer lays the whole content
    // out: the answers are kept until the content asks for a new layout.
    int naturalHeight(int width) const {
        const auto known = heights_.find(width);
        if (known != heights_.end()) return known->second;
        return heights_[width] = measuredHeight(width);
    }

    int measuredHeight(int width) const {
        const int hinted = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
        const int least = std::max(content_->minimumSizeHint().height(), content_->minimumHeight());
        return std::min(std::max(hinted, least), content_->maximumHeight());
    }

    void place() {
        const int w = PaneColumn::columnWidth(width());
        const int available = scrolls_ ? QWIDGETSIZE_MAX : std::max(0, height() - 2 * verticalPadding);
        content_->setGeometry(PaneColumn::leadingInset(width()), verticalPadding, w, contentHeight(w, available));
    }

    QWidget* content_;
    bool scrolls_;
    mutable std::map<int, int> heights_;  // the content's height by width
};

} // namespace

int PaneColumn::columnWidth(int offered) { return std::max(320, std::min(760, offered - 56 - 16)); }

int PaneColumn::leadingInset(int offered) {
    return std::max(28, static_cast<int>(std::floor((offered - columnWidth(offered)) * 0.5)));
}

PaneColumn::PaneColumn(bool scrolls, QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new Sheet(content, scrolls);
    if (!scrolls) {
        layout->addWidget(sheet);
        return;
    }
    scrollArea_ = new CanvasScrollArea;
    scrollArea_->setWidget(sheet);
    sheet->setAutoFillBackground(false);  // setWidget turns it on; the viewport paints the canvas
    layout->addWidget(scrollArea_);
}

void PaneColumn::paintEvent(QPaintEvent* event) { QPainter(this).fillRect(event->rect(), Theme::canvas()); }

void PaneColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
