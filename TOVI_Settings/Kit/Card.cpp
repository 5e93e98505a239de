#include "TOVI_Settings/Kit/Card.h"

#include "TOVI_Settings/Kit/ShadowPicture.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QImage>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <map>
#include <tuple>
#include <utility>

namespace tovi {

namespace {

// Black at 0.04, blurred by 6 and moved 2 down: rings of rounded rectangles
// widening step by step with falling opacity.
constexpr int shadowBlur = 6;
constexpr int shadowOffset = 2;
constexpr ShadowShape shadow{Card::cornerRadius, shadowBlur, 0.04, 1};

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The card itself, its colour and hairline border, in a picture of its size.
QPixmap bodyPicture(QSize card, qreal ratio, const QColor& fill, const QColor& line) {
    QPixmap picture(card * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(QPointF(0, 0), QSizeF(card));
    painter.fillPath(rounded(body, Card::cornerRadius), fill);
    QPen border(line, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(body.adjusted(0.5, 0.5, -0.5, -0.5), Card::cornerRadius - 0.5));
    return picture;
}

// The points where a picture `2 × edge + 1` points square is cut into its
// corners, sides and middle, and where the pieces go over `target`.
struct Cuts {
    Cuts(int edge, QSize target)
        : from{0, edge, edge + 1, 2 * edge + 1},
          to{{0, edge, target.width() - edge, target.width()}, {0, edge, target.height() - edge, target.height()}} {}

    QRectF source(int column, int row, qreal ratio) const {
        return QRectF(from[column] * ratio, from[row] * ratio, (from[column + 1] - from[column]) * ratio,
                      (from[row + 1] - from[row]) * ratio);
    }
    QRectF piece(int column, int row) const {
        return QRectF(to[0][column], to[1][row], to[0][column + 1] - to[0][column], to[1][row + 1] - to[1][row]);
    }

    int from[4];
    int to[2][4];
};

// A picture of a card (or its shadow) `2 × edge + 1` points square, cut to
// be drawn at any size: its corners as they are, its sides as strips
// stretched once to `stripLength` and then repeated, its middle, all of one
// colour, filled with it. Stretching the picture over each side and the
// middle of a large card on every paint cost many times more than copying
// and filling.
class Stretchable {
public:
    Stretchable(QPixmap square, int edge) : picture_(std::move(square)), edge_(edge) {
        const QImage image = picture_.toImage();
        middle_ = image.pixelColor(image.width() / 2, image.height() / 2);
        const qreal ratio = picture_.devicePixelRatio();
        const Cuts cuts(edge, QSize(stripLength + 2 * edge, stripLength + 2 * edge));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row) {
                if ((column == 1) == (row == 1)) continue;  // a corner or the middle
                const QRectF piece = cuts.piece(column, row);
                QPixmap strip(piece.size().toSize() * ratio);
                strip.setDevicePixelRatio(ratio);
                strip.fill(Qt::transparent);
                QPainter painter(&strip);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawPixmap(QRectF(QPointF(0, 0), piece.size()), picture_, cuts.source(column, row, ratio));
                painter.end();
                strips_[column][row] = strip;
            }
    }

    // Drawn over `target`: corners as they are, sides and middle stretched,
    // which is exact because along its straight middle a card is the same everywhere.
    void draw(QPainter& painter, const QRect& target) const {
        const qreal ratio = picture_.devicePixelRatio();
        const Cuts cuts(edge_, target.size());
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row) {
                const QRectF piece = cuts.piece(column, row).translated(target.topLeft());
                if (column == 1 && row == 1) painter.fillRect(piece, middle_);
                else if (column == 1 || row == 1) painter.drawTiledPixmap(piece, strips_[column][row]);
                else painter.drawPixmap(piece, picture_, cuts.source(column, row, ratio));
            }
    }

private:
    static constexpr int stripLength = 128;

    QPixmap picture_;
    int edge_;
    QColor middle_;
    QPixmap strips_[3][3];
};

// Corners reach this far in from each side, in points.
constexpr int bodyEdge = static_cast<int>(Card::cornerRadius) + 1;
constexpr int shadowEdge = shadowBlur + bodyEdge;

} // namespace

Card::Card(QWidget* parent) : QWidget(parent) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    if (parent) parent->installEventFilter(this);
}

void Card::addWidget(QWidget* widget) { stack_->addWidget(widget); }

void Card::paintEvent(QPaintEvent*) {
    if (height() == 0) return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QColor fill = Theme::card();
    const QColor line = Theme::cardBorder();
    if (width() <= 2 * bodyEdge || height() <= 2 * bodyEdge) {
        painter.drawPixmap(0, 0, bodyPicture(size(), ratio, fill, line));
        return;
    }
    static std::map<std::tuple<qreal, QRgb, QRgb>, Stretchable> stretchable;
    const auto key = std::make_tuple(ratio, fill.rgba(), line.rgba());
    auto known = stretchable.find(key);
    if (known == stretchable.end())
        known = stretchable
                    .try_emplace(key, bodyPicture(QSize(2 * bodyEdge + 1, 2 * bodyEdge + 1), ratio, fill, line), bodyEdge)
                    .first;
    known->second.draw(painter, rect());
}

void Card::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isAppearanceChange(event)) update();
}

bool Card::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        if (parentWidget()) {
            parentWidget()->removeEventFilter(this);
            updateShadow(geometry());
        }
        break;
    case QEvent::ParentChange:
        if (parentWidget()) parentWidget()->installEventFilter(this);
        break;
    case QEvent::Move:
        updateShadow(QRect(static_cast<QMoveEvent*>(event)->oldPos(), size()));
        updateShadow(geometry());
        break;
    case QEvent::Resize:
        updateShadow(QRect(pos(), static_cast<QResizeEvent*>(event)->oldSize()));
        updateShadow(geometry());
        break;
    case QEvent::Show:
    case QEvent::Hide:
        updateShadow(geometry());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool Card::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == parentWidget() &&
        static_cast<QPaintEvent*>(event)->region().intersects(shadowBounds(geometry())))
        paintShadow(parentWidget());
    return false;
}

QRect Card::shadowBounds(const QRect& geometry) const {
    return geometry.adjusted(-shadowBlur, -shadowBlur + shadowOffset, shadowBlur, shadowBlur + shadowOffset);
}

void Card::paintShadow(QWidget* onto) {
    if (!isVisible() || height() == 0) return;
    const QRect bounds = shadowBounds(geometry());
    const qreal ratio = onto->devicePixelRatioF();
    QPainter painter(onto);
    if (width() <= 2 * bodyEdge || height() <= 2 * bodyEdge) {
        if (shadow_.isNull() || shadow_.devicePixelRatio() != ratio || shadow_.deviceIndependentSize() != bounds.size())
            shadow_ = shadowPicture(size(), shadow, ratio);
        painter.drawPixmap(bounds.topLeft(), shadow_);
        return;
    }
    static std::map<qreal, Stretchable> stretchable;
    auto known = stretchable.find(ratio);
    if (known == stretchable.end()) {
        const QSize square(2 * bodyEdge + 1, 2 * bodyEdge + 1);
        known = stretchable.try_emplace(ratio, shadowPicture(square, shadow, ratio), shadowEdge).first;
    }
    known->second.draw(painter, bounds);
}

void Card::updateShadow(const QRect& geometry) {
    if (parentWidget()) parentWidget()->update(shadowBounds(geometry));
}

} // namespace tovi
