/*
 * Builds the row of one catalog setting: title, description, customised mark, a control chosen by
 * the setting's kind and a reset button. Each control builder stores in update_ a closure that
 * shows a given value, and the controls start out empty or at zero until it runs. Edits go to the
 * model, in most builders through write. When the model signals a new revision, refresh reads the
 * value back and passes it to update_, so the model stays the one source of what the row shows.
 */
#include "TOVI_Settings/Kit/SettingRow.h"

#include "TOVI_Settings/Kit/BareLayout.h"
#include "TOVI_Settings/Kit/ColorWell.h"
#include "TOVI_Settings/Kit/CommitTextField.h"
#include "TOVI_Settings/Kit/DoubleControl.h"
#include "TOVI_Settings/Kit/FontPicker.h"
#include "TOVI_Settings/Kit/HotkeyListControl.h"
#include "TOVI_Settings/Kit/KeyRecorder.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SizeStepControl.h"
#include "TOVI_Settings/Kit/Stepper.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/SwitchListControl.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Support/Unicode.h"
#include "TOVIPanel/QtColor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>
#include <memory>

namespace tovi {

namespace {

using Kind = SettingCatalog::Kind;

// The "已自定义" mark: a small accent dot.
class CustomizedDot : public QWidget {
public:
    CustomizedDot() {
        setFixedSize(6, 6);
        setToolTip(QStringLiteral("已自定义"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent());
        painter.drawEllipse(QRectF(rect()));
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

// A slot of 18 that keeps its width while its button is hidden, so controls
// of customised and other rows line up.
void keepWidthWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->setFixedWidth(18);
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Makes an integer limit from an optional catalog bound, truncating toward zero: 2.9 gives 2 and
// -2.9 gives -2. A missing, infinite or NaN bound gives the fallback, and so does a magnitude of
// 9.2e18 or more, since converting a double outside the int64 range (about 9.22e18) is undefined.
int64_t bound(const std::optional<double>& value, int64_t fallback) {
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.2e18) return fallback;
    return static_cast<int64_t>(std::trunc(*value));
}

ConfigValue stringList(const QStringList& texts) {
    ConfigValue::List list;
    for (const QString& item : texts) list.emplace_back(item.toStdString());
    return ConfigValue(std::move(list));
}

QWidget* box() {
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return widget;
}

} // namespace

// The model is held by reference and must outlive the row. The setting is moved into setting_, so
// the body has to read the member and not the parameter.
SettingRow::SettingRow(SettingsModel& model, SettingCatalog::Setting setting, QWidget* parent)
    : LabeledRow(new QWidget, new QWidget, parent), model_(model), setting_(std::move(setting)) {
    // ScreenshotScroll::scroll looks descendants up by object name, so a row can be scrolled to by
    // its setting's id.
    setObjectName(text(setting_.id));
    setContentsMargins(0, 2, 0, 2);

    auto* labels = new QVBoxLayout(label());
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new QLabel(text(setting_.title));
    // Left to itself QLabel guesses the format, and a title with tags in it could be shown as rich
    // text.
    title->setTextFormat(Qt::PlainText);
    mark_ = new CustomizedDot;
    titleRow->addWidget(title);
    titleRow->addWidget(mark_, 0, Qt::AlignVCenter);
    titleRow->addStretch();
    labels->addLayout(titleRow);
    if (setting_.description && !setting_.description->empty()) {
        auto* description = new ThemeLabel(text(*setting_.description), Theme::font(TextStyle::caption),
                                           &Theme::secondaryText);
        description->setWordWrap(true);
        labels->addWidget(description);
    }

    QHBoxLayout* contents = bareRow(content(), 10);
    control_ = buildControl();
    // A Custom setting has no control here, and its row holds just the labels and the reset
    // button.
    if (control_) contents->addWidget(control_, 0, Qt::AlignVCenter);
    resetButton_ = new SymbolButton(QStringLiteral("arrow.uturn.backward.circle.fill"), &Theme::tertiaryText, 16);
    resetButton_->setToolTip(QStringLiteral("恢复为导入或默认值"));
    keepWidthWhenHidden(resetButton_);
    // Touches only the model; the row itself changes when refresh next runs.
    connect(resetButton_, &QAbstractButton::clicked, this, [this] { model_.reset(setting_); });
    contents->addWidget(resetButton_, 0, Qt::AlignVCenter);

    connect(&model_, &SettingsModel::revisionChanged, this, &SettingRow::refresh);
    // Comes last because it uses mark_, resetButton_ and the update_ that buildControl has stored.
    refresh();
}

// Brings mark, reset button and control in line with the model. A missing value is passed on as
// nullopt, so each update_ closure has to choose what to show for it. For a Custom setting update_
// is empty, hence the check.
void SettingRow::refresh() {
    const std::optional<ConfigValue> value = model_.reader().value(setting_);
    const bool customized = model_.reader().isCustomized(setting_);
    mark_->setVisible(customized);
    resetButton_->setVisible(customized);
    if (update_) update_(value);
}

void SettingRow::write(const ConfigValue& value) { model_.set(value, setting_); }

QWidget* SettingRow::buildControl() {
    switch (setting_.type) {
    case Kind::Bool: return boolControl();
    case Kind::Int: return intControl();
    case Kind::Double: return doubleControl();
    case Kind::String:
    case Kind::StringList: return textControl();
    case Kind::Enum: return enumControl();
    case Kind::Color: return colorControl();
    case Kind::Font: {
        auto* picker = new FontPicker(QString(), [this](const QString& family) { write(family.toStdString()); });
        picker->setAccessibleName(text(setting_.title));  // its text is the chosen family
        update_ = [picker](const std::optional<ConfigValue>& value) {
            picker->setValue(text(value ? value->stringValue().value_or("") : ""));
        };
        return picker;
    }
    case Kind::Hotkey: return hotkeyControl();
    case Kind::HotkeyList:
    case Kind::SwitchList: return listControl();
    case Kind::GramModel: return gramModelControl();
    case Kind::Custom: return nullptr;
    }
    // Reached by a kind without a case above. As the switch has no default label, a compiler can
    // warn about a Kind that was added but not handled.
    return nullptr;
}

QWidget* SettingRow::boolControl() {
    auto* toggle = new Switch;
    toggle->setAccessibleName(text(setting_.title));
    connect(toggle, &Switch::clicked, this, [this](bool on) { write(ConfigValue(on)); });
    update_ = [toggle](const std::optional<ConfigValue>& value) {
        toggle->setChecked(value && value->boolValue() == true);  // only a bool counts
    };
    return toggle;
}

QWidget* SettingRow::intControl() {
    // A setting without limits gets the range 0 to 99.
    const int64_t lower = bound(setting_.min, 0);
    const int64_t upper = bound(setting_.max, 99);
    QWidget* widget = box();
    QHBoxLayout* row = bareRow(widget, 6);
    auto* number = new QLabel;
    number->setFont(Theme::font(TextStyle::body, QFont::Medium));
    number->setMinimumWidth(24);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* stepper = new Stepper(0, static_cast<double>(lower), static_cast<double>(upper), [this](double next) {
        write(ConfigValue(static_cast<int64_t>(next)));
    });
    stepper->setAccessibleName(text(setting_.title));
    row->addWidget(number);
    row->addWidget(stepper);
    update_ = [this, number, stepper](const std::optional<ConfigValue>& value) {
        // Falls back from the setting's value to the catalog default and then to 0: with no
        // integer value and a default of 5, the row shows 5.
        std::optional<int64_t> current = value ? value->intValue() : std::nullopt;
        if (!current && setting_.defaultValue) current = setting_.defaultValue->intValue();
        number->setText(QString::number(current.value_or(0)));
        stepper->setValue(static_cast<double>(current.value_or(0)));
    };
    return widget;
}

QWidget* SettingRow::doubleControl() {
    // The same fallback order as in intControl, for doubles. The closures below capture this
    // lambda by copy, as the local is gone by the time they run.
    const auto current = [this](const std::optional<ConfigValue>& value) {
        if (value && value->doubleValue()) return *value->doubleValue();
        if (setting_.defaultValue && setting_.defaultValue->doubleValue()) return *setting_.defaultValue->doubleValue();
        return 0.0;
    };
    // A setting with options gets a control with named steps, one without gets a slider. Options
    // whose value isn't a number are left out of the steps.
    if (setting_.options && !setting_.options->empty()) {
        QList<SizeStepControl::Step> steps;
        for (const auto& option : *setting_.options)
            if (const auto number = option.value.doubleValue()) steps.append({*number, text(option.title)});
        std::optional<std::pair<double, double>> range;
        // Needs both limits; with only one of them the control gets no range.
        if (setting_.min && setting_.max) range = std::pair{*setting_.min, *setting_.max};
        auto* sizes = new SizeStepControl(steps, range, 0, [this](double size) { write(ConfigValue(size)); });
        update_ = [sizes, current](const std::optional<ConfigValue>& value) { sizes->setValue(current(value)); };
        return sizes;
    }
    // The slider is given the model and the setting themselves, so no write callback is wired
    // here.
    auto* slider = new DoubleControl(model_, setting_, 0);
    update_ = [slider, current](const std::optional<ConfigValue>& value) { slider->setValue(current(value)); };
    return slider;
}

QWidget* SettingRow::textControl() {
    const bool list = setting_.type == Kind::StringList;
    auto* field = new CommitTextField(QString(), list ? QStringLiteral("用逗号分隔") : QString(), 260,
                                      [this, list](const QString& typed) {
                                          // For a list, "a, b" becomes the items a and b, and
                                          // update_ joins them to "a, b" again. Plain text is
                                          // stored as the field hands it over.
                                          write(list ? listFromText(typed) : ConfigValue(typed.toStdString()));
                                      });
    field->setAccessibleName(text(setting_.title));
    update_ = [field, list](const std::optional<ConfigValue>& value) {
        if (list) field->setValue(items(value).join(QStringLiteral(", ")));
        else field->setValue(text(value ? value->stringValue().value_or("") : ""));
    };
    return field;
}

QWidget* SettingRow::enumControl() {
    const std::vector<SettingCatalog::Option> options = setting_.options.value_or(std::vector<SettingCatalog::Option>{});
    // The option shown: the value's, else the first one's; none when no option matches.
    auto shown = std::make_shared<int>(-1);
    // With options a, b and c, no value gives 0, the value c gives 2 and an unknown value gives
    // -1. Without options the result is -1 too.
    const auto indexOf = [options](const std::optional<ConfigValue>& value) {
        const ConfigValue selection = value ? *value : options.empty() ? ConfigValue() : options.front().value;
        for (size_t k = 0; k < options.size(); ++k)
            if (options[k].value == selection) return static_cast<int>(k);
        return -1;
    };
    // Choosing the option already shown writes nothing, so an unset setting that merely displays
    // its first option stays unset when that option is picked. The index is shared through a
    // pointer because update_ changes it and the handlers read it after this method has returned.
    const auto choose = [this, options, shown](int k) {
        if (k >= 0 && k != *shown) write(options[static_cast<size_t>(k)].value);
    };

    if (!isSegmented(options)) {
        auto* menu = new QComboBox;
        // Sized to its options as it first shows, as they never change: a
        // menu that follows its contents sizes itself again 20 ms after it is
        // made, laying the new pane out and painting it once more.
        for (const auto& option : options) menu->addItem(text(option.title), text(option.id()));
        menu->setAccessibleName(text(setting_.title));
        // It emits `activated` for a screen reader's selection, which then takes the same path as
        // a click, through the handler below.
        activateOnListSelection(menu);
        connect(menu, &QComboBox::activated, this, [menu, shown, choose](int k) {
            choose(k);
            // If the write has already led to a refresh, shown is the new index and this changes
            // nothing. If the value wasn't taken, the menu returns to the option shown before.
            menu->setCurrentIndex(*shown);
        });
        update_ = [menu, shown, indexOf](const std::optional<ConfigValue>& value) {
            *shown = indexOf(value);
            // A change made in code doesn't emit `activated`, so showing a value doesn't write it
            // back. An index of -1 leaves the menu without a current item.
            menu->setCurrentIndex(*shown);
        };
        return menu;
    }

    QList<Segmented::Segment> segments;
    for (const auto& option : options) segments.append({text(option.title), {}});
    auto* segmented = new Segmented(segments);
    // Segments were added one per option in the same order, so each index has a button.
    for (size_t k = 0; k < options.size(); ++k)
        segmented->segment(static_cast<int>(k))->setObjectName(text(options[k].id()));
    segmented->setAccessibleName(text(setting_.title));
    // A value that matches no option shows no segment selected.
    connect(segmented, &Segmented::activated, this, [segmented, shown, choose](int k) {
        // The same order as in the menu: write first, then show what the model has reported.
        choose(k);
        segmented->setValue(*shown);  // the click chose the segment itself
    });
    update_ = [segmented, shown, indexOf](const std::optional<ConfigValue>& value) {
        *shown = indexOf(value);
        segmented->setValue(*shown);
    };
    return segmented;
}

QWidget* SettingRow::colorControl() {
    auto* well = new ColorWell(QColor(), [this](const QColor& color) { write(themeColor(color).argbString()); });
    well->setAccessibleName(text(setting_.title));
    update_ = [well](const std::optional<ConfigValue>& value) {
        // Read in the same ARGB order as the string written above. A missing or unreadable colour
        // shows as clear.
        const ThemeColor color = ThemeColor::fromRime(value ? &*value : nullptr, "argb").value_or(ThemeColor::clear);
        well->setColor(toQColor(color));
    };
    return well;
}

QWidget* SettingRow::hotkeyControl() {
    QWidget* widget = box();
    QHBoxLayout* row = bareRow(widget, 4);
    auto* recorder = new KeyRecorder(QString(), std::nullopt, [this](const QString& name) { write(name.toStdString()); });
    auto* clear = new SymbolButton(QStringLiteral("xmark.circle.fill"), &Theme::secondaryText, 14);
    clear->setToolTip(QStringLiteral("清除快捷键"));
    clear->setAccessibleName(QStringLiteral("清除快捷键"));
    keepWidthWhenHidden(clear);
    // Stores an empty string, meaning no shortcut, whereas the row's reset button gives up the
    // row's own value.
    connect(clear, &QAbstractButton::clicked, this, [this] { write(ConfigValue(std::string())); });
    row->addWidget(recorder, 0, Qt::AlignVCenter);
    row->addWidget(clear, 0, Qt::AlignVCenter);
    update_ = [recorder, clear](const std::optional<ConfigValue>& value) {
        const QString name = text(value ? value->stringValue().value_or("") : "");
        recorder->setValue(name);
        clear->setVisible(!name.isEmpty());
    };
    return widget;
}

QWidget* SettingRow::listControl() {
    // Shared by both list controls; the names it receives replace the whole stored list.
    const auto commit = [this](const QStringList& names) { write(stringList(names)); };
    if (setting_.type == Kind::HotkeyList) {
        auto* list = new HotkeyListControl({}, commit);
        update_ = [list](const std::optional<ConfigValue>& value) { list->setValues(items(value)); };
        return list;
    }
    auto* switches = new SwitchListControl({}, {}, commit);
    switches->setAccessibleName(text(setting_.title));  // its text, the chosen switches, is its description
    update_ = [this, switches](const std::optional<ConfigValue>& value) {
        QList<SwitchListControl::Switch> available;
        // Read from the model at each update, so a switch that becomes available later appears
        // with the next refresh.
        for (const auto& [name, title] : model_.availableSwitches()) available.append({text(name), text(title)});
        switches->setAvailable(available);
        switches->setSelected(items(value));
    };
    return switches;
}

QWidget* SettingRow::gramModelControl() {
    auto* menu = new QComboBox;
    // Unlike the enum menu, this one is refilled at each update, so its width has to follow its
    // contents.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setAccessibleName(text(setting_.title));
    // The items come later, but refilling keeps the combo box's model and so the selection model
    // this listens to.
    activateOnListSelection(menu);
    connect(menu, &QComboBox::activated, this, [this, menu](int k) {
        const QString name = menu->itemData(k).toString();
        const auto current = model_.store().value(setting_);
        // Writes only a real change. An unset value counts as the empty name, so picking the first
        // item on an unset setting stores nothing.
        if (name.toStdString() != (current ? current->stringValue().value_or("") : "")) write(name.toStdString());
    });
    update_ = [this, menu](const std::optional<ConfigValue>& value) {
        const QString current = text(value ? value->stringValue().value_or("") : "");
        // Clearing and refilling move the current index several times; the blocker keeps the menu
        // from announcing those passing states.
        const QSignalBlocker blocker(menu);
        menu->clear();
        menu->addItem(QStringLiteral("关闭"), QString());
        for (const std::string& name : model_.gramModels()) menu->addItem(text(name), text(name));
        // A stored name that isn't among the models is added at the end, so the menu still shows
        // what is set. With models a and b and the value x, x becomes item 3, after the off item,
        // a and b.
        if (!current.isEmpty() && menu->findData(current) < 0)
            menu->addItem(current + QStringLiteral("（文件缺失）"), current);
        // An empty name finds the first item, whose data is the empty string.
        menu->setCurrentIndex(menu->findData(current));
    };
    return menu;
}

// Segments are used for at most three options with fewer than 13 characters in all: titles of 4, 4
// and 4 make 12 and fit, while 4, 4 and 5 make 13 and get a menu. Counting graphemes makes a
// character built from several code points count once.
bool SettingRow::isSegmented(const std::vector<SettingCatalog::Option>& options) {
    if (options.size() > 3) return false;
    size_t characters = 0;
    for (const auto& option : options) characters += graphemeCount(option.title);
    return characters < 13;
}

// Gives the list's strings in order, skipping elements that aren't strings. A missing value or one
// that isn't a list gives no items.
QStringList SettingRow::items(const std::optional<ConfigValue>& value) {
    QStringList texts;
    if (const ConfigValue::List* list = value ? value->listValue() : nullptr)
        for (const ConfigValue& element : *list)
            if (const auto item = element.stringValue()) texts.append(text(*item));
    return texts;
}

// Splits at commas, trims each part and drops what is left empty: " a , ,b" splits into " a ", " "
// and "b" and gives a and b. SkipEmptyParts alone would keep the part that is only a space.
ConfigValue SettingRow::listFromText(const QString& typed) {
    ConfigValue::List list;
    for (const QString& component : typed.split(u',', Qt::SkipEmptyParts)) {
        const std::string utf8 = component.toStdString();
        // A view into utf8, so the item is copied into a string of its own before utf8 goes away.
        const std::string_view trimmed = trimmingSpacesAndTabs(utf8);
        if (!trimmed.empty()) list.emplace_back(std::string(trimmed));
    }
    return ConfigValue(std::move(list));
}

} // namespace tovi
