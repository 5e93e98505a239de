#pragma once

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovi {

// A bar chart painted in the colours of the current appearance: one rounded
// bar per value, each coloured by its index; a label under the bars that have
// one; optionally a value axis of 1-2-5 steps on the leading side with grid
// lines, and a dashed rule at one value with its annotation above the rule's
// trailing end.
class BarChart : public QWidget {
public:
    using ColorOf = std::function<QColor(int index)>;

    explicit BarChart(QWidget* parent = nullptr);

    // One bar per value; `labels` holds the text under each bar ("" for none)
    // and may be shorter than the values.
    void setBars(std::vector<double> values, QStringList labels);
    void setColors(ColorOf color);
    // A fill fading from the colour at the top to a lighter one at the base.
    void setGradient(bool gradient);
    void setCornerRadius(double radius);
    void setValueAxis(bool shown);
    // Nothing removes the rule.
    void setRule(std::optional<double> value, const QString& annotation = {});

    // The ticks of the value axis for the largest value: 0 and whole steps of
    // 1, 2 or 5 times a power of ten, the last at or above the maximum, at most
    // five steps.
    static std::vector<double> axisTicks(double maximum);

    // Where the bars and the rule are drawn at the present size.
    QList<QRectF> barRects() const;
    std::optional<double> ruleY() const;
    const std::optional<double>& rule() const { return rule_; }
    const QString& ruleAnnotation() const { return annotation_; }
    const QStringList& labels() const { return labels_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF plotArea() const;
    double scaleTop() const;
    double yOf(double value) const;
    static double yOf(double value, const QRectF& plot, double top);

    std::vector<double> values_;
    QStringList labels_;
    ColorOf color_;
    bool gradient_ = false;
    double radius_ = 3;
    bool valueAxis_ = false;
    std::optional<double> rule_;
    QString annotation_;
};

} // namespace tovi
