/*
 * Lets the user choose full pinyin or one of the installed double-pinyin schemes, and say whether
 * a RIME folder found on the machine should be imported. The controls don't set each other: a
 * handler copies the choices out of the shared OnboardingState, changes one field and gives the
 * copy back with setChoices(). refresh(), connected to the state's choicesChanged and the model's
 * revisionChanged, then sets the cards, chips and switch from what is stored. Whether a scheme is
 * installed and whether there is a folder to import are looked up again on these refreshes, not
 * remembered.
 */
#include "TOVI_Settings/App/Onboarding/SchemeStep.h"

#include "TOVI_Settings/App/Shared/FrontendTexts.h"
#include "TOVICore/Support/BaseDirectories.h"

#include "TOVI_Settings/App/Onboarding/ChoiceCard.h"
#include "TOVI_Settings/App/Onboarding/FlowChips.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/Kit/PlainCard.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/Transitions.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Maintenance/ImportSource.h"
#include "TOVICore/Workspace/SchemaDiscovery.h"
#include "TOVIPanel/ReducedMotion.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <filesystem>
#include <set>

namespace tovi {

namespace {

// A prefix test, so both the bare "double_pinyin" and "double_pinyin_flypy" match. An id without
// the prefix counts as full pinyin, and refresh() then checks the full-pinyin card.
bool isDoublePinyin(const std::string& schema) { return schema.starts_with("double_pinyin"); }

} // namespace

SchemeStep::SchemeStep(SettingsModel& model, OnboardingState& state, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      reduceMotion_(systemReducesMotion()),
      full_(new ChoiceCard(QStringLiteral("character.textbox"), QStringLiteral("全拼"),
                           QStringLiteral("输入完整拼音，例如 nihao"))),
      double_(new ChoiceCard(QStringLiteral("keyboard"), QStringLiteral("双拼"),
                             QStringLiteral("每个字两键，例如小鹤双拼 nihk"))),
      chooser_(new QWidget),
      chips_(new FlowChips([this](const std::string& id) {
          // The whole set of choices is copied and handed back, so the answers not edited here,
          // such as importSquirrel, keep their values.
          auto choices = state_.choices();
          choices.schema = id;
          state_.setChoices(choices);
      })),
      importCard_(new PlainCard(PlainCard::Border::none)),
      import_(new Switch) {
    // The widgets made without a parent in the initializer list get one when these layouts take
    // them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(full_, 1);
    cards->addWidget(double_, 1);
    layout->addLayout(cards);

    auto* chooserLayout = new QVBoxLayout(chooser_);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->setSpacing(8);
    chooserLayout->addWidget(
        new ThemeLabel(QStringLiteral("双拼方案"), Theme::font(TextStyle::callout, QFont::DemiBold), &Theme::text));
    chooserLayout->addWidget(chips_);
    layout->addWidget(chooser_);

    auto* importRow = new QHBoxLayout(importCard_);
    importRow->setContentsMargins(16, 12, 16, 12);
    importRow->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Both labels start empty; refresh() fills them once it knows which program's folder was
    // found.
    importTitle_ = new ThemeLabel({}, Theme::font(TextStyle::body), &Theme::text);
    texts->addWidget(importTitle_);
    importDetail_ = new ThemeLabel({}, Theme::font(TextStyle::caption), &Theme::secondaryText);
    importDetail_->setWordWrap(true);
    texts->addWidget(importDetail_);
    importRow->addLayout(texts, 1);
    importRow->addWidget(import_, 0, Qt::AlignVCenter);
    layout->addWidget(importCard_);

    connect(full_, &QAbstractButton::clicked, this, [this] {
        auto choices = state_.choices();
        // The double-pinyin scheme chosen before is overwritten, so coming back through the other
        // card starts from the first offered scheme again.
        choices.schema = std::string(SchemaDiscovery::fullPinyinSchema);
        state_.setChoices(choices);
    });
    connect(double_, &QAbstractButton::clicked, this, &SchemeStep::chooseDouble);
    connect(import_, &QAbstractButton::clicked, this, [this](bool checked) {
        auto choices = state_.choices();
        choices.importSquirrel = checked;
        state_.setChoices(choices);
    });
    connect(&state_, &OnboardingState::choicesChanged, this, &SchemeStep::refresh);
    connect(&model_, &SettingsModel::revisionChanged, this, &SchemeStep::refresh);
    // Must stay last: it uses the labels created above. The step isn't visible yet, so this first
    // run plays no transition.
    refresh();
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The order matters: offered() keeps it and chooseDouble() takes the first entry left.
const std::vector<SchemeStep::Scheme>& SchemeStep::doublePinyin() {
    static const std::vector<Scheme> table{
        {"double_pinyin_flypy", QStringLiteral("小鹤双拼")}, {"double_pinyin", QStringLiteral("自然码")},
        {"double_pinyin_mspy", QStringLiteral("微软双拼")},  {"double_pinyin_sogou", QStringLiteral("搜狗双拼")},
        {"double_pinyin_abc", QStringLiteral("智能 ABC")},   {"double_pinyin_ziguang", QStringLiteral("紫光双拼")},
        {"double_pinyin_jiajia", QStringLiteral("拼音加加")},
    };
    return table;
}

// Walks the table, not the workspace, so the table decides the order and an installed schema it
// doesn't list is left out. With double_pinyin_mspy and double_pinyin installed, the result is
// double_pinyin, then double_pinyin_mspy.
std::vector<SchemeStep::Scheme> SchemeStep::offered() const {
    std::set<std::string> installed;
    for (const auto& schema : SchemaDiscovery::available(model_.paths())) installed.insert(schema.id);
    std::vector<Scheme> schemes;
    for (const Scheme& scheme : doublePinyin())
        if (installed.contains(scheme.id)) schemes.push_back(scheme);
    return schemes;
}

void SchemeStep::chooseDouble() {
    auto choices = state_.choices();
    // Clicking the card while a double-pinyin scheme is already chosen keeps that scheme instead
    // of going back to the first one.
    if (isDoublePinyin(choices.schema)) return;
    const auto schemes = offered();
    // front() needs a non-empty list, so a fixed id stands in when none of the known schemes is
    // installed.
    choices.schema = schemes.empty() ? std::string("double_pinyin_flypy") : schemes.front().id;
    state_.setChoices(choices);
}

void SchemeStep::refresh() {
    const auto& choices = state_.choices();
    const bool isDouble = isDoublePinyin(choices.schema);
    // setChecked() doesn't emit clicked, the signal the handlers listen to, so setting the buttons
    // here can't write the choices again.
    full_->setChecked(!isDouble);
    double_->setChecked(isDouble);
    // The chooser comes and goes with a fade and a move from the top.
    const bool turned = chooser_->isVisibleTo(this) != isDouble && isVisible();
    // The offset is the chooser's own height upwards, or nothing under reduced motion, which
    // leaves only the fade.
    const QPointF fromTop(0, reduceMotion_ ? 0 : -chooser_->sizeHint().height());
    // Leaving starts while the chooser is still shown; entering starts further down, after it has
    // been shown and its chips filled. Keep both on their side of setVisible().
    if (turned && !isDouble) Transitions::leave(chooser_, fromTop, Spring::animation<0.5, 0.85>(reduceMotion_, 200));
    chooser_->setVisible(isDouble);
    if (isDouble) {
        std::vector<FlowChips::Item> items;
        for (const Scheme& scheme : offered()) items.push_back({scheme.id, scheme.title});
        chips_->setItems(items, choices.schema);
    }
    if (turned && isDouble) Transitions::enter(chooser_, fromTop, 1, Spring::animation<0.5, 0.85>(reduceMotion_, 200));
    // After an import no folder is looked for, which also keeps the card hidden.
    const auto source = model_.hasImported() ? std::nullopt : ImportSource::first(model_.paths());
    importCard_->setVisible(source.has_value());
    if (source) {
        const QString title =
            QStringLiteral("导入") + FrontendTexts::nameBetweenWords(source->program) + QStringLiteral("的 RIME 配置");
        importTitle_->setText(title);
        import_->setAccessibleName(title);
        importDetail_->setText(QStringLiteral("发现 ") + QString::fromStdString(BaseDirectories::abbreviatingHome(source->folder)) +
                               QStringLiteral("：复制你的方案、短语和词频快照，原目录只读、不会改动。"));
    }
    // Set outside the condition, so the switch matches the stored wish even while its card is
    // hidden.
    import_->setChecked(choices.importSquirrel);
}

} // namespace tovi
