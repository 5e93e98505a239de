/*
 * Paints a bar chart with optional value axis, labels and a horizontal rule. The setters store
 * their input and request a repaint; geometry is worked out afresh from the stored values and the
 * widget's size. scaleTop fixes the value at the top of the plot, plotArea reserves room for the
 * texts, and yOf maps values between them. Bars, labels and colours are matched by index.
 */
#include "TOVI_Settings/Kit/BarChart.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovi {
namespace {

constexpr double labelGap = 4;
constexpr double axisGap = 6;
constexpr double barShare = 0.62;  // of each bar's slot

// Rounds to a whole number, which is why axisTicks keeps its steps at 1 or more: finer ones would
// repeat labels.
QString axisLabel(double value) { return QLocale().toString(static_cast<qint64>(std::llround(value))); }

} // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent), color_([](int) { return Theme::accent(); }) {
    setFont(Theme::font(TextStyle::caption2));
}

void BarChart::setBars(std::vector<double> values, QStringList labels) {
    values_ = std::move(values);
    labels_ = std::move(labels);
    update();
}

void BarChart::setColors(ColorOf color) {
    color_ = std::move(color);
    update();
}

void BarChart::setGradient(bool gradient) {
    gradient_ = gradient;
    update();
}

void BarChart::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void BarChart::setValueAxis(bool shown) {
    valueAxis_ = shown;
    update();
}

void BarChart::setRule(std::optional<double> value, const QString& annotation) {
    rule_ = value;
    annotation_ = annotation;
    update();
}

// Picks the first step, from a tenth of the maximum's power of ten upwards, that covers the
// maximum in five intervals. For 37 the power is 10: steps 1, 2 and 5 reach only 5, 10 and 25, so
// 10 is taken and the ticks are 0, 10, 20, 30, 40. A maximum of 3 gets step 1 and ticks 0 to 3.
// Zero, negative or NaN gives 0 and 1.
std::vector<double> BarChart::axisTicks(double maximum) {
    if (!(maximum > 0)) return {0, 1};
    const double magnitude = std::pow(10.0, std::floor(std::log10(maximum)));
    double step = magnitude;
    for (const double factor : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (std::max(1.0, step) * 5 >= maximum) break;
    }
    step = std::max(1.0, step);
    std::vector<double> ticks{0};
    while (ticks.back() < maximum) ticks.push_back(ticks.back() + step);
    return ticks;
}

// The rule counts towards the maximum, so it stays inside the plot even above all bars. Negative
// values don't count. The result is always above zero, as yOf divides by it.
double BarChart::scaleTop() const {
    double maximum = 0;
    for (const double value : values_) maximum = std::max(maximum, value);
    if (rule_) maximum = std::max(maximum, *rule_);
    if (valueAxis_) return axisTicks(maximum).back();
    return maximum > 0 ? maximum : 1;
}

QRectF BarChart::plotArea() const {
    const QFontMetricsF metrics(font());
    double leading = 0;
    if (valueAxis_) {
        // Feeding the rounded top back into axisTicks gives the same ticks: 37 leads to 40, and 40
        // again to steps of 10. paintEvent relies on this too.
        for (const double tick : axisTicks(scaleTop())) leading = std::max(leading, metrics.horizontalAdvance(axisLabel(tick)));
        leading += axisGap;
    }
    const bool labelled = std::any_of(labels_.begin(), labels_.end(), [](const QString& label) { return !label.isEmpty(); });
    const double bottom = labelled ? metrics.height() + labelGap : 0;
    // Room above for the top tick's label and the rule's annotation.
    const double top = valueAxis_ || rule_ ? metrics.height() / 2 + 1 : 0;
    return QRectF(rect()).adjusted(leading, top, 0, -bottom);
}

double BarChart::yOf(double value) const { return yOf(value, plotArea(), scaleTop()); }

// The plot area measures the axis labels: asked once per bar, it made a chart
// of many bars slow to paint.
double BarChart::yOf(double value, const QRectF& plot, double top) {
    // Clamping puts negative values on the baseline. With the bottom at 110, a height of 100 and a
    // top of 40, the value 30 lands at 35.
    return plot.bottom() - plot.height() * std::clamp(value / top, 0.0, 1.0);
}

// Returns one rectangle per value, even of zero height, so that indices keep matching colours and
// labels. Five bars on 500 points get slots of 100, each with a bar 62 wide inset by 19.
QList<QRectF> BarChart::barRects() const {
    QList<QRectF> rects;
    if (values_.empty()) return rects;
    const QRectF plot = plotArea();
    const double scale = scaleTop();
    const double slot = plot.width() / static_cast<double>(values_.size());
    // With very many values a bar keeps a width of 1 and may then exceed its slot.
    const double width = std::max(1.0, slot * barShare);
    for (size_t index = 0; index < values_.size(); ++index) {
        const double left = plot.left() + slot * static_cast<double>(index) + (slot - width) / 2;
        const double top = yOf(values_[index], plot, scale);
        rects.append(QRectF(left, top, width, plot.bottom() - top));
    }
    return rects;
}

std::optional<double> BarChart::ruleY() const {
    if (!rule_) return std::nullopt;
    return yOf(*rule_);
}

void BarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const QRectF plot = plotArea();

    if (valueAxis_) {
        const double scale = scaleTop();
        for (const double tick : axisTicks(scale)) {
            // Rounding puts the line on whole coordinates: 35.3 becomes 35.5 here, and the fill
            // below covers 35 to 36.
            const double y = std::round(yOf(tick, plot, scale)) + 0.5;
            // The line a point thick on a row of pixels, filled: stroked, its
            // antialiased pen blended it pixel by pixel, and the chart's few
            // lines cost as much to paint as all its bars.
            painter.fillRect(QRectF(plot.left(), y - 0.5, plot.width(), 1), Theme::divider());
            painter.setPen(Theme::secondaryText());
            const QRectF box(0, y - metrics.height() / 2, plot.left() - axisGap, metrics.height());
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axisLabel(tick));
        }
    }

    const QList<QRectF> bars = barRects();
    for (int index = 0; index < bars.size(); ++index) {
        const QRectF bar = bars[index];
        if (bar.height() <= 0) continue;
        const QColor color = color_(index);
        QPainterPath path;
        // Limits the corners to half the bar's shorter side, so low or narrow bars keep a valid
        // shape.
        const double radius = std::min({radius_, bar.width() / 2, bar.height() / 2});
        path.addRoundedRect(bar, radius, radius);
        if (gradient_) {
            QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
            QColor base = color;
            base.setAlphaF(color.alphaF() * 0.55f);
            fill.setColorAt(0, color);
            fill.setColorAt(1, base);
            painter.fillPath(path, fill);
        } else {
            painter.fillPath(path, color);
        }
    }

    painter.setPen(Theme::secondaryText());
    // There may be fewer labels than bars, and empty ones leave a bar unmarked.
    for (int index = 0; index < bars.size() && index < labels_.size(); ++index) {
        if (labels_[index].isEmpty()) continue;
        const double center = bars[index].center().x();
        const double width = metrics.horizontalAdvance(labels_[index]) + 2;
        // Shifts labels of the outer bars inwards to stay within the widget: a centre of 10 and a
        // width of 40 would start at -10 and is moved to 0. The inner maximum keeps the upper
        // bound from falling below the lower one, which std::clamp forbids, when a label is wider
        // than the widget.
        const double left = std::clamp(center - width / 2, 0.0, std::max(0.0, this->width() - width));
        painter.drawText(QRectF(left, plot.bottom() + labelGap, width, metrics.height()), Qt::AlignCenter, labels_[index]);
    }

    // Drawn last so that the dashed line crosses over the bars.
    if (const auto y = ruleY()) {
        QColor color = Theme::secondaryText();
        color.setAlphaF(color.alphaF() * 0.6f);
        QPen dashed(color, 1);
        dashed.setDashPattern({3, 3});
        painter.setPen(dashed);
        painter.drawLine(QPointF(plot.left(), *y), QPointF(plot.right(), *y));
        if (!annotation_.isEmpty()) {
            painter.setPen(Theme::secondaryText());
            const double width = metrics.horizontalAdvance(annotation_) + 2;
            painter.drawText(QRectF(plot.right() - width, *y - metrics.height() - 1, width, metrics.height()),
                             Qt::AlignRight | Qt::AlignBottom, annotation_);
        }
    }
}

void BarChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Theme colours are read while painting, so a repaint is enough to pick up new ones.
    if (Theme::isAppearanceChange(event)) update();
}

} // namespace tovi
