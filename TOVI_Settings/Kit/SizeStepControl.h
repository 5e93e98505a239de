#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;

namespace tovi {

class Stepper;

// Edits a size in points: a label of the size, a strip of preset steps drawn
// as growing letters "A" with a highlight that slides to the selected step,
// and, with a range, a stepper for any whole size inside it. It keeps no value
// of its own: a commit shows once the owner gives the written value back.
class SizeStepControl : public QWidget {
public:
    struct Step {
        double value;
        QString title;
    };

    SizeStepControl(QList<Step> steps, std::optional<std::pair<double, double>> range, double value,
                    std::function<void(double)> commit, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // The first step equal to the value rounded half away from zero.
    std::optional<int> selectedIndex() const;

    // The label's texts: "14 pt", and the step title or "自定义" before it
    // where there is one; the long one is shown when it fits.
    QString shortText() const;
    QString longText() const;
    QString shownText() const;

    QAbstractButton* stepButton(int index) const;
    // nullptr without a range.
    Stepper* stepper() const { return stepper_; }

private:
    class SizeLabel;
    class Strip;

    double rounded() const;

    QList<Step> steps_;
    std::optional<std::pair<double, double>> range_;
    double value_;
    std::function<void(double)> commit_;
    SizeLabel* label_;
    Strip* strip_;
    Stepper* stepper_ = nullptr;
};

} // namespace tovi
