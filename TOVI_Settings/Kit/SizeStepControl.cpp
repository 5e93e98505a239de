/*
 * Shows a number as a text, a row of checkable letter buttons and, if a range is given, a stepper.
 * User input goes out through the commit callback and leaves the stored value alone; setValue() is
 * the one way back in and refreshes all the parts from that value. Text, selected step and stepper
 * all work from the same rounded value, so they agree with each other. The row paints its
 * highlight beneath the buttons, which are its child widgets and draw just their letters.
 */
#include "TOVI_Settings/Kit/SizeStepControl.h"

#include "TOVI_Settings/Kit/Stepper.h"
#include "TOVI_Settings/Kit/Theme.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>
#include <vector>

namespace tovi {

namespace {

// The cells, the strip's size and the highlight are all computed from these, so they stay aligned
// when one changes.
constexpr int cellWidth = 34;
constexpr int cellHeight = 28;
constexpr int stripPadding = 2;

// A size as a whole number, the fraction dropped; adding 0 turns −0 into 0.
QString wholeNumber(double value) { return QString::number(std::trunc(value) + 0.0, 'f', 0); }

// One step: the letter "A", larger from step to step; clicking commits its value.
class StepCell : public QAbstractButton {
public:
    StepCell(int index, QWidget* parent) : QAbstractButton(parent), index_(index) {
        setCheckable(true);  // "checked" tells assistive technology which step is selected
        setFixedSize(cellWidth, cellHeight);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, while a mouse click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = Theme::font(TextStyle::body, isChecked() ? QFont::DemiBold : QFont::Normal);
        // Rounded to whole pixels, steps 0 to 3 get 11, 13, 15 and 18.
        font.setPixelSize(static_cast<int>(std::round(10.5 + 2.4 * index_)));
        painter.setFont(font);
        painter.setPen(isChecked() ? Theme::text() : Theme::secondaryText());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("A"));
    }

private:
    int index_;
};

} // namespace

// The size text: the long one when the width allows, else the short one.
class SizeStepControl::SizeLabel : public QWidget {
public:
    SizeLabel() {
        setFont(Theme::font(TextStyle::caption));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setTexts(const QString& shortText, const QString& longText) {
        short_ = shortText;
        long_ = longText;
        // Both size hints depend on the texts, so the layout has to ask for them again.
        updateGeometry();
        update();
    }
    // Measured against the current width at each call, so a resize can switch the text without a
    // new setTexts().
    QString shown() const { return fontMetrics().horizontalAdvance(long_) <= width() ? long_ : short_; }

    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(long_), fontMetrics().height()}; }
    // The layout may shrink the label down to the short text, which is what makes room for the
    // other parts in a narrow row.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(short_), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Theme::secondaryText());
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, shown());
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QString short_;
    QString long_;
};

// The steps on a rounded background, with one highlight that slides between them.
class SizeStepControl::Strip : public QWidget {
public:
    explicit Strip(int count) {
        for (int k = 0; k < count; ++k) {
            auto* cell = new StepCell(k, this);
            cell->move(stripPadding + k * cellWidth, stripPadding);
            cells.push_back(cell);
        }
        // Three cells give a strip 106 wide and 32 high, with the last cell starting at x = 70.
        setFixedSize(2 * stripPadding + count * cellWidth, 2 * stripPadding + cellHeight);
        slide_.setDuration(200);
        slide_.setEasingCurve(QEasingCurve::OutCubic);
        connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& x) {
            highlightX_ = x.toDouble();
            update();
        });
    }

    // Moves the checks at once and the highlight by animation; without an index it clears both. It
    // is safe to call again with the same index: the checks are set anew, which undoes a toggle
    // made by a click, and a slide under way carries on.
    void select(std::optional<int> index) {
        for (size_t k = 0; k < cells.size(); ++k) cells[k]->setChecked(index && static_cast<int>(k) == *index);
        if (!index) {
            slide_.stop();
            selected_.reset();
            update();
            return;
        }
        const double target = stripPadding + *index * cellWidth;
        if (selected_ == index) return;
        if (!selected_) {
            highlightX_ = target;  // appears in place; only a change of step slides
        } else {
            slide_.stop();
            // Starting from the present position avoids a jump when a slide is interrupted:
            // stopped at x = 40 on its way to 70, the highlight moves on from 40.
            slide_.setStartValue(highlightX_);
            slide_.setEndValue(target);
            slide_.start();
        }
        selected_ = index;
        update();
    }

    std::vector<StepCell*> cells;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(background, Theme::divider());
        // With no step selected the background stays, but no highlight is drawn.
        if (!selected_) return;
        const QRectF highlight(highlightX_, stripPadding, cellWidth, cellHeight);
        // Its shadow: black at 0.12, 1.5 soft, half a point down.
        for (const double spread : {1.5, 0.75}) {
            QPainterPath shadow;
            // The radius grows with the spread, to 7.5 and 6.75, so the shadow's corners stay
            // concentric with the highlight's.
            shadow.addRoundedRect(highlight.translated(0, 0.5).adjusted(-spread, -spread, spread, spread), 6 + spread,
                                  6 + spread);
            // The two layers overlap near the highlight, where 1 − 0.94 × 0.94 gives about 0.12;
            // the outer edge has one layer at 0.06.
            painter.fillPath(shadow, QColor::fromRgbF(0, 0, 0, 0.06f));
        }
        QPainterPath body;
        body.addRoundedRect(highlight, 6, 6);
        painter.fillPath(body, Theme::card());
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    QVariantAnimation slide_;
    // The step the highlight rests on or is sliding to; empty while no highlight is shown.
    std::optional<int> selected_;
    double highlightX_ = stripPadding;
};

// Puts the label, the strip and the optional stepper in a row from left to right. The value is
// stored before the body runs because the stepper's initial value is taken from rounded().
SizeStepControl::SizeStepControl(QList<Step> steps, std::optional<std::pair<double, double>> range, double value,
                                 std::function<void(double)> commit, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), range_(range), value_(value), commit_(std::move(commit)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    label_ = new SizeLabel;
    strip_ = new Strip(static_cast<int>(steps_.size()));
    row->addWidget(label_);
    row->addWidget(strip_);
    for (int k = 0; k < steps_.size(); ++k) {
        StepCell* cell = strip_->cells[static_cast<size_t>(k)];
        const Step& step = steps_[k];
        cell->setToolTip(step.title + QStringLiteral(" · ") + wholeNumber(step.value) + QStringLiteral(" pt"));
        cell->setAccessibleName(step.title + QStringLiteral("，") + wholeNumber(step.value) + QStringLiteral(" 磅"));
        connect(cell, &QAbstractButton::clicked, this, [this, k] {
            if (commit_) commit_(steps_[k].value);  // unclamped: the owner decides
            // The button has already flipped its check when this runs. Selecting from the stored
            // value puts it right: the new step is checked if the owner called setValue() during
            // the commit, otherwise the former one stays.
            strip_->select(selectedIndex());      // a click must not toggle the check itself
        });
    }
    if (range_) {
        stepper_ = new Stepper(rounded(), range_->first, range_->second, [this](double next) {
            if (commit_) commit_(next);
        });
        stepper_->setToolTip(QStringLiteral("自定义字号（") + wholeNumber(range_->first) + QStringLiteral("–") +
                             wholeNumber(range_->second) + QStringLiteral(" pt）"));
        stepper_->setAccessibleName(QStringLiteral("自定义字号"));
        row->addWidget(stepper_);
    }
    // Comes last because it fills the label, the strip and the stepper, which must exist by then.
    setValue(value);
}

// Halves go away from zero, so 13.5 becomes 14. Rounding −0.4 gives −0, which adding 0.0 turns
// into 0, so that no text reads "-0".
double SizeStepControl::rounded() const { return std::round(value_) + 0.0; }

// Stores the value first, since the texts, the index and the stepper's number are all derived from
// it. It does not call the commit callback itself, so an owner may call it from within a commit.
void SizeStepControl::setValue(double value) {
    value_ = value;
    label_->setTexts(shortText(), longText());
    strip_->select(selectedIndex());
    if (stepper_) {
        stepper_->setValue(rounded());
        stepper_->setAccessibleDescription(QString::number(rounded(), 'f', 0) + QStringLiteral(" 磅"));
    }
}

// Compares exactly, so a step needs a whole value to be found. With steps 12, 14 and 16, a value
// of 13.6 rounds to 14 and gives index 1, while 15 gives none.
std::optional<int> SizeStepControl::selectedIndex() const {
    for (int k = 0; k < steps_.size(); ++k)
        if (steps_[k].value == rounded()) return k;
    return std::nullopt;
}

QString SizeStepControl::shortText() const { return QString::number(rounded(), 'f', 0) + QStringLiteral(" pt"); }

// A matching step wins over the custom wording. With steps 14 and 16, a value of 15 reads "自定义 ·
// 15 pt" with a range and plain "15 pt" without one.
QString SizeStepControl::longText() const {
    if (const auto index = selectedIndex()) return steps_[*index].title + QStringLiteral(" · ") + shortText();
    if (range_) return QStringLiteral("自定义 · ") + shortText();
    return shortText();
}

QString SizeStepControl::shownText() const { return label_->shown(); }

// An index outside the steps throws std::out_of_range; a negative one does too, as the cast turns
// it into a huge number.
QAbstractButton* SizeStepControl::stepButton(int index) const { return strip_->cells.at(static_cast<size_t>(index)); }

} // namespace tovi
