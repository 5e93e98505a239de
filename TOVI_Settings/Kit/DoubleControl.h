#pragma once

#include "TOVICore/Workspace/SettingCatalog.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace tovi {

class SettingsModel;

// Edits a catalogue setting of kind double without options and writes it
// through the model itself. With both bounds: a slider whose drag writes
// nothing until it ends, then the position rounded to two decimals; keys and
// the wheel write at once. With a bound missing: an 80-wide number field that
// writes the number as typed on Return or when it loses focus.
class DoubleControl : public QWidget {
public:
    DoubleControl(SettingsModel& model, SettingCatalog::Setting setting, double value, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // The slider position during a drag; nothing otherwise.
    std::optional<double> draft() const { return draft_; }

    // nullptr in the other form.
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return valueLabel_; }
    QLineEdit* numberField() const { return numberField_; }

    // Two decimal places, halves away from zero.
    static double roundedToHundredths(double value);

private:
    double valueAt(int position) const;
    int positionOf(double value) const;
    void write(double value);
    void showSlider();
    void commitNumber();

    SettingsModel& model_;
    SettingCatalog::Setting setting_;
    double value_;
    std::optional<double> draft_;
    QSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLineEdit* numberField_ = nullptr;
};

} // namespace tovi
