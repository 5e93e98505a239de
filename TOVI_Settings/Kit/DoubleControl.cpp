#include "TOVI_Settings/Kit/DoubleControl.h"

#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

constexpr int sliderSteps = 10000;

// The locale's decimal text with no more than two fraction digits and no
// trailing zeros.
QString upToTwoDecimals(double value) {
    const QLocale locale;
    QString text = locale.toString(DoubleControl::roundedToHundredths(value), 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit())) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

QString numberText(double value) { return QLocale().toString(value, 'g', QLocale::FloatingPointShortest); }

// The number field commits on focus loss, as it does on Return.
class NumberField : public QLineEdit {
public:
    std::function<void()> onFocusOut;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::PopupFocusReason && onFocusOut) onFocusOut();
    }
};

} // namespace

double DoubleControl::roundedToHundredths(double value) { return std::round(value * 100) / 100; }

DoubleControl::DoubleControl(SettingsModel& model, SettingCatalog::Setting setting, double value, QWidget* parent)
    : QWidget(parent), model_(model), setting_(std::move(setting)), value_(value) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (!setting_.min || !setting_.max) {
        auto* field = new NumberField;
        numberField_ = field;
        field->setFixedWidth(80);
        field->setAccessibleName(QString::fromStdString(setting_.title));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setText(numberText(value));
        field->onFocusOut = [this] { commitNumber(); };
        connect(field, &QLineEdit::returnPressed, this, &DoubleControl::commitNumber);
        row->addWidget(field);
        return;
    }
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setAccessibleName(QString::fromStdString(setting_.title));
    slider_->setRange(0, sliderSteps);
    slider_->setFixedWidth(160);
    valueLabel_ = new ThemeLabel({}, Theme::font(TextStyle::body), &Theme::secondaryText);
    valueLabel_->setFixedWidth(36);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slider_);
    row->addWidget(valueLabel_);
    // Only the user's actions write: a drag sets the draft, its end writes it;
    // a key, the wheel, a click on the groove or a value set by assistive
    // technology writes at once. Moves made by showSlider emit nothing.
    connect(slider_, &QSlider::sliderMoved, this, [this](int position) {
        draft_ = valueAt(position);
        valueLabel_->setText(upToTwoDecimals(*draft_));
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (!draft_) return;
        const double drafted = *draft_;
        draft_.reset();
        write(roundedToHundredths(drafted));
        showSlider();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (slider_->isSliderDown()) return;
        write(roundedToHundredths(valueAt(position)));
    });
    showSlider();
}

double DoubleControl::valueAt(int position) const {
    const double low = *setting_.min;
    const double high = *setting_.max;
    if (low == high) return low;
    return low + (high - low) * position / sliderSteps;
}

int DoubleControl::positionOf(double value) const {
    const double low = *setting_.min;
    const double high = *setting_.max;
    if (low == high || !std::isfinite(value)) return 0;
    return static_cast<int>(std::lround(std::clamp((value - low) / (high - low), 0.0, 1.0) * sliderSteps));
}

void DoubleControl::setValue(double value) {
    value_ = value;
    if (numberField_) {
        // An edit in progress stays; so does a rejected number until the field is left.
        if (!numberField_->hasFocus() || !numberField_->isModified()) numberField_->setText(numberText(value));
        return;
    }
    showSlider();
}

void DoubleControl::showSlider() {
    if (draft_) return;  // the drag owns the slider and the label until it ends
    const QSignalBlocker blocker(slider_);
    slider_->setValue(positionOf(value_));
    valueLabel_->setText(upToTwoDecimals(value_));
}

void DoubleControl::commitNumber() {
    if (!numberField_->isModified()) return;
    bool ok = false;
    const double number = QLocale().toDouble(numberField_->text(), &ok);
    if (!ok) return;
    numberField_->setModified(false);
    write(number);
}

void DoubleControl::write(double value) { model_.set(ConfigValue(value), setting_); }

} // namespace tovi
