/*
 * Builds one settings pane from the catalogue group whose name is the pane's id, and adds
 * hand-made sections on the general, keys and spelling panes. The constructor lays out the
 * sections once, in the order they appear; afterwards only texts, selections and visibility
 * change. The flag controls load the feature record from disk and write it through
 * SettingsModel::updateFeatures, then load it again to show what was stored. The controls and the
 * pane follow SettingsModel::revisionChanged, so a model write made by another view reaches them
 * too. The pane's own refresh fills the help labels and the notice, whose pointers stay null on
 * panes without them.
 */
#include "TOVI_Settings/App/Input/CatalogPane.h"

#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"
#include "TOVI_Settings/App/Shared/SwitchKeys.h"
#include "TOVI_Settings/Kit/LabeledRow.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/Segmented.h"
#include "TOVI_Settings/Kit/SettingRow.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Features/TOVIFeatures.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovi {
namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Has to match the catalogue's id exactly: the keys pane compares against it to put this setting
// in the schema menu's section, and a mismatch would drop the row into the section of the others.
constexpr std::string_view hotkeysSettingID = "switcher.hotkeys";
// ScriptSection looks this setting up by id and shownElsewhere takes it out of the plain lists, so
// both must use the same constant or the row could appear twice or not at all.
constexpr std::string_view conversionSettingID = "traditionalize.opencc_config";

// Keeps the order of the given settings; an empty list gives a section without rows.
QList<QWidget*> settingRows(SettingsModel& model, const std::vector<SettingCatalog::Setting>& settings) {
    QList<QWidget*> rows;
    for (const auto& setting : settings) rows.append(new SettingRow(model, setting));
    return rows;
}

ThemeLabel* helpLabel(const QString& help) {
    auto* label = new ThemeLabel(help, Theme::font(TextStyle::caption), &Theme::secondaryText);
    label->setWordWrap(true);
    return label;
}

// A row of one feature flag: its title over a help text that wraps as far as
// it needs, and the picker at its natural size, `trailingSpace` clear of the edge.
QWidget* flagRow(const QString& title, ThemeLabel* help, int spacing, QWidget* picker, int trailingSpace = 0) {
    auto* label = new QWidget;
    auto* labels = new QVBoxLayout(label);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(spacing);
    auto* titleLabel = new QLabel(title);
    // A QLabel guesses the format by default, so a title that looks like markup would otherwise be
    // rendered instead of shown as written.
    titleLabel->setTextFormat(Qt::PlainText);
    labels->addWidget(titleLabel);
    labels->addWidget(help);

    auto* content = new QWidget;
    // With a fixed horizontal policy the wrapper accepts only its size hint, so a wide row cannot
    // stretch the picker.
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(content);
    // The space is a right margin inside the wrapper and therefore part of its size hint: with 28
    // the picker ends 28 pixels before the wrapper's right edge.
    layout->setContentsMargins(0, 0, trailingSpace, 0);
    layout->addWidget(picker);
    return new LabeledRow(label, content);
}

// Two segments over a yes-no flag, the first standing for false. Shows the
// flag as stored after every model write; a click writes it through the model.
class FlagSegments : public Segmented {
public:
    // The pointer to member names which bool of the record this control stands for, so one class
    // serves both the output script and the punctuation.
    FlagSegments(SettingsModel& model, bool TOVIFeatures::*flag, const QString& id, const QString& falseTitle,
                 const QString& trueTitle)
        : Segmented({{falseTitle, {}}, {trueTitle, {}}}), model_(model), flag_(flag) {
        setObjectName(id);
        connect(this, &Segmented::activated, this, [this](int index) {
            const bool on = index == 1;
            // Only the one flag is assigned on the record passed in; the other fields are left as
            // they are there.
            model_.updateFeatures([this, on](TOVIFeatures& features) { features.*flag_ = on; });
            // Loads the record again instead of trusting the click, so the segments show the
            // stored value even when the write did not take hold.
            refresh();
        });
        connect(&model_, &SettingsModel::revisionChanged, this, &FlagSegments::refresh);
        refresh();
    }

    // A stored true selects index 1, the second title: for the traditional flag that is 繁体, and
    // false selects 简体 at index 0.
    void refresh() { setValue(TOVIFeatures::load(model_.paths()).*flag_ ? 1 : 0); }

private:
    SettingsModel& model_;
    bool TOVIFeatures::*flag_;
};

// The keys carry Mac names in the code and are titled by their PC counterparts: option is Alt,
// control is Ctrl and command is Super.
QString holdKeyTitle(ModifierHold::Key key) {
    using Key = ModifierHold::Key;
    switch (key.value()) {
    case Key::option: return QStringLiteral("Alt（左右均可）");
    case Key::optionLeft: return QStringLiteral("左 Alt");
    case Key::optionRight: return QStringLiteral("右 Alt");
    case Key::control: return QStringLiteral("Ctrl（左右均可）");
    case Key::controlLeft: return QStringLiteral("左 Ctrl");
    case Key::controlRight: return QStringLiteral("右 Ctrl");
    case Key::command: return QStringLiteral("Super（左右均可）");
    case Key::commandLeft: return QStringLiteral("左 Super");
    case Key::commandRight: return QStringLiteral("右 Super");
    case Key::off: return QStringLiteral("关闭");
    }
    // Reached only by a value outside the cases above, which gets an empty title.
    return {};
}

// The menu of the key whose hold opens the quick menu.
class HoldKeyPicker : public QComboBox {
public:
    explicit HoldKeyPicker(SettingsModel& model) : model_(model) {
        setObjectName(QStringLiteral("menuHoldKey"));
        setAccessibleName(QStringLiteral("快捷菜单长按键"));
        // Sized to its fixed keys as it first shows (following its contents,
        // it sized itself again 20 ms later and laid the pane out once more).
        for (const auto key : ModifierHold::Key::allCases()) addItem(holdKeyTitle(key), text(key.rawValue()));
        activateOnListSelection(this);
        connect(this, &QComboBox::activated, this, [this](int index) {
            // The row number doubles as the index into allCases, because the constructor added the
            // items in that same order. Sorting the menu or inserting another item would make a
            // click store the wrong key.
            const ModifierHold::Key key = ModifierHold::Key::allCases()[static_cast<size_t>(index)];
            model_.updateFeatures([key](TOVIFeatures& features) { features.menuHoldKey = key; });
            refresh();
        });
        connect(&model_, &SettingsModel::revisionChanged, this, &HoldKeyPicker::refresh);
        refresh();
    }

    // Finds the row by the raw value kept as item data, not by its title. A value without a row
    // gives -1, which leaves the picker without a selection. Setting the index from code does not
    // emit activated, so a refresh never writes the record again.
    void refresh() { setCurrentIndex(findData(text(TOVIFeatures::load(model_.paths()).menuHoldKey.rawValue()))); }

private:
    SettingsModel& model_;
};

// The keys pane's "快捷菜单": the key held to open the quick menu, and the fixed chord.
struct QuickMenuShortcutsSection {
    static QWidget* add(CardForm& form, SettingsModel& model) {
        auto* chord = new ThemeLabel(QStringLiteral("Ctrl+Alt+M（固定）"), Theme::font(TextStyle::body), &Theme::secondaryText);
        QList<QWidget*> rows{flagRow(QStringLiteral("长按触发键"),
                                     helpLabel(QStringLiteral("打字时单独按住约 0.35 秒，打开常用语、符号和表情菜单；与其他键组合时不触发。")),
                                     2, new HoldKeyPicker(model)),
                             new LabeledRow(QStringLiteral("组合键打开"), chord)};
        // The notice is optional; when there is one it goes above both rows.
        if (Notice* notice = FrontendNotice::make(model)) rows.prepend(notice);
        return form.addSection(
            QStringLiteral("快捷菜单"), rows,
            QStringLiteral("关闭长按后仍可用 Ctrl+Alt+M 打开。方案选单是切换输入方案和开关的菜单，触发键在下方单独设置。"));
    }
};

// The general pane's "简繁体": the default output script, and the conversion
// standard when the catalogue has it. The help text is the pane's to fill.
struct ScriptSection {
    static QWidget* add(CardForm& form, SettingsModel& model, const SettingCatalog& catalog, ThemeLabel* help) {
        QList<QWidget*> rows{flagRow(QStringLiteral("默认输出"), help, 3,
                                     new FlagSegments(model, &TOVIFeatures::traditional, QStringLiteral("traditional"),
                                                      QStringLiteral("简体"), QStringLiteral("繁体")),
                                     28)};
        if (const auto conversion = catalog.setting(conversionSettingID)) rows.append(new SettingRow(model, *conversion));
        return form.addSection(QStringLiteral("简繁体"), rows);
    }
};

// The general pane's "标点": the punctuation Chinese input starts with. The
// help text is the pane's to fill.
struct PunctuationSection {
    static QWidget* add(CardForm& form, SettingsModel& model, ThemeLabel* help) {
        return form.addSection(QStringLiteral("标点"),
                               {flagRow(QStringLiteral("中文输入时的标点"), help, 3,
                                        new FlagSegments(model, &TOVIFeatures::asciiPunct, QStringLiteral("asciiPunct"),
                                                         QStringLiteral("中文标点"), QStringLiteral("英文标点")),
                                        28)});
    }
};

} // namespace

// Uses the model's catalogue. The pane reads it while it is being built and keeps no reference to
// it.
CatalogPane::CatalogPane(SettingsModel& model, Pane pane, QWidget* parent)
    : CatalogPane(model, pane, model.catalog(), parent) {}

// The order of the addSection calls is the order on screen, and the closing refresh needs the
// labels and the notice created here.
CatalogPane::CatalogPane(SettingsModel& model, Pane pane, const SettingCatalog& catalog, QWidget* parent)
    : CardForm(parent), model_(model), pane_(pane) {
    const std::vector<SettingCatalog::Setting> listed = listedSettings(catalog, pane);
    addSection(QString(), {new PaneHeader(pane.title(), subtitle(pane), pane.symbol())})
        ->setObjectName(QStringLiteral("header"));

    if (pane == Pane::spelling) {
        // Starts without text; the refresh at the end of the constructor names the schema or hides
        // the section.
        notice_ = new Notice(QString());
        noticeSection_ = addSection(QString(), {notice_});
        noticeSection_->setObjectName(QStringLiteral("notice"));
    }
    // The panes with rows of the feature record say when it can't be read.
    if (pane == Pane::general || pane == Pane::keys) UnreadableFileNotice::forFeatures(model)->addTo(*this);
    if (pane == Pane::general) {
        // Both help labels are made together and only here, which lets refresh test scriptHelp_
        // alone before it uses the two.
        scriptHelp_ = helpLabel({});
        scriptHelp_->setObjectName(QStringLiteral("scriptHelp"));
        punctuationHelp_ = helpLabel({});
        punctuationHelp_->setObjectName(QStringLiteral("punctuationHelp"));
        ScriptSection::add(*this, model, catalog, scriptHelp_)->setObjectName(QStringLiteral("script"));
        PunctuationSection::add(*this, model, punctuationHelp_)->setObjectName(QStringLiteral("punctuation"));
    }
    if (pane == Pane::keys) {
        QuickMenuShortcutsSection::add(*this, model)->setObjectName(QStringLiteral("quickMenu"));
        std::vector<SettingCatalog::Setting> hotkeys;
        std::vector<SettingCatalog::Setting> others;
        // Splits the rows in one pass and keeps the catalogue's order within each part. When the
        // catalogue lacks the hot key setting, the schema menu's section simply has no rows.
        for (const auto& setting : listed) (setting.id == hotkeysSettingID ? hotkeys : others).push_back(setting);
        addSection(QStringLiteral("方案选单"), settingRows(model, hotkeys))->setObjectName(QStringLiteral("switcher"));
        addSection(QStringLiteral("选词、翻页与输入开关"), settingRows(model, others))
            ->setObjectName(QStringLiteral("settings"));
    } else {
        addSection(QString(), settingRows(model, listed))->setObjectName(QStringLiteral("settings"));
    }

    connect(&model_, &SettingsModel::revisionChanged, this, &CatalogPane::refresh);
    // The signal reports later changes only, so the first texts have to be filled in by hand.
    refresh();
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::set<std::string>& CatalogPane::shownElsewhere() {
    static const std::set<std::string> ids{std::string(conversionSettingID)};
    return ids;
}

// A pane not listed here gets an empty subtitle.
QString CatalogPane::subtitle(Pane pane) {
    switch (pane.value()) {
    case Pane::general: return QStringLiteral("候选词数量、方案选单与翻译器行为。");
    case Pane::switching: return QStringLiteral("Caps Lock 与 Shift 在输入中的行为，以及中英文切换方式。");
    case Pane::spelling: return QStringLiteral("模糊音、简拼与自动纠错。开关会写入当前主方案的拼写运算规则。");
    case Pane::keys: return QStringLiteral("快捷菜单与方案选单的触发方式，以及选词、翻页和输入开关。");
    default: return {};
    }
}

// The pane's id is the group name. From a group holding a custom setting, the conversion setting
// and one ordinary setting, only the ordinary one is returned.
std::vector<SettingCatalog::Setting> CatalogPane::listedSettings(const SettingCatalog& catalog, Pane pane) {
    std::vector<SettingCatalog::Setting> listed;
    for (auto& setting : catalog.settings(pane.id().toStdString()))
        if (setting.type != SettingCatalog::Kind::Custom && !shownElsewhere().contains(setting.id))
            listed.push_back(std::move(setting));
    return listed;
}

// isHidden reports whether the section itself was hidden, not whether it is on screen, so the text
// is also returned before the window has been shown.
QString CatalogPane::notice() const {
    return noticeSection_ && !noticeSection_->isHidden() ? notice_->text() : QString();
}

// Each sentence depends on its own condition. Without a known way to switch and without the own
// input method the result is empty, which refresh takes as the sign to hide the label.
QString CatalogPane::scriptHelp(const std::optional<QString>& howToSwitch, bool ownInputMethod) {
    QString help = howToSwitch ? QStringLiteral("打字时%1。").arg(*howToSwitch) : QString();
    // Converting text already typed is an action of TOVI's own input method.
    if (ownInputMethod)
        help += QStringLiteral("已经打出的文字：选中或刚打完后按 Ctrl+Alt+P，选「简繁转换」，在本机转换，不经过 AI。");
    return help;
}

// The closing sentence is always there, so this text is never empty and its label needs no hiding.
QString CatalogPane::punctuationHelp(const std::optional<QString>& howToSwitch, bool ownInputMethod) {
    const QString start = QStringLiteral("输入法启动时用这里的选择；「记忆的开关」里勾选了英文标点时，沿用上次的状态。");
    // TOVI's own input method keeps one state for every application.
    if (ownInputMethod)
        return (howToSwitch ? QStringLiteral("所有 App 共用：打字时%1，其他 App 也跟着变。").arg(*howToSwitch)
                            : QStringLiteral("所有 App 共用。")) +
               start;
    return (howToSwitch ? QStringLiteral("打字时%1。").arg(*howToSwitch) : QString()) + start;
}

void CatalogPane::refresh() {
    if (scriptHelp_) {
        // The keys come from the deployed configuration, while the notice further down uses the
        // pending schema list; the two can differ until the next deploy.
        const SwitchKeys keys = SwitchKeys::deployed(model_.reader());
        const bool own = !FrontendNotice::typingWith(model_);
        scriptHelp_->setText(scriptHelp(SwitchKeys::howToSwitch(keys.script, keys.menu), own));
        // An empty label would still take up its spacing under the title, so it is hidden and
        // comes back once there is text.
        scriptHelp_->setHidden(scriptHelp_->text().isEmpty());
        punctuationHelp_->setText(punctuationHelp(SwitchKeys::howToSwitch(keys.punctuation, keys.menu), own));
    }
    // Only the spelling pane has the section; the others are finished here.
    if (!noticeSection_) return;
    // The spelling switches write into the rules of the schema the next deploy puts first.
    const std::vector<std::string> schemas = model_.reader().pendingSchemas();
    // With no pending schema there is no first one to name: front() on the empty list would be
    // undefined, so the section is hidden and the old text left alone. A pending list of a and b
    // names a.
    noticeSection_->setHidden(schemas.empty());
    if (!schemas.empty()) notice_->setText(QStringLiteral("作用于主方案「%1」").arg(text(schemas.front())));
}

} // namespace tovi
