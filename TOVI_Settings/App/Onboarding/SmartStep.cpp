/*
 * Shows three optional features as switches, each tied to one bool of the shared onboarding
 * choices. Flipping one changes a copy of the choices and passes it to setChoices(); refresh(),
 * connected to choicesChanged, sets all three switches from the stored values. No feature is
 * started here, only the answer is recorded.
 */
#include "TOVI_Settings/App/Onboarding/SmartStep.h"

#include "TOVI_Settings/App/Onboarding/FeatureToggle.h"
#include "TOVI_Settings/App/Onboarding/OnboardingState.h"
#include "TOVI_Settings/Kit/Notice.h"

#include <QVBoxLayout>

namespace tovi {

namespace {

// A switch that writes one answer.
FeatureToggle* toggle(OnboardingState& state, bool OnboardingView::Choices::*field, const QString& symbol,
                      const QString& title, const QString& detail) {
    // The member pointer picks which bool to write, so one lambda serves all the switches. It
    // holds the state by reference, so the state must outlive the switch.
    return new FeatureToggle(symbol, title, detail, [&state, field](bool on) {
        auto choices = state.choices();
        choices.*field = on;
        state.setChoices(choices);
    });
}

} // namespace

SmartStep::SmartStep(OnboardingState& state, Notice* notice, QWidget* parent)
    : QWidget(parent),
      state_(state),
      aiActions_(toggle(state, &OnboardingView::Choices::aiActions, QStringLiteral("sparkles"),
                        QStringLiteral("AI 翻译与润色"),
                        QStringLiteral("长按 Alt 或按 Ctrl+Alt+P，对选中或刚打的文字翻译、润色。只有你执行时才处理那一段文字，"
                                       "交给你在「AI 助手」里配置的接口。"))),
      stats_(toggle(state, &OnboardingView::Choices::stats, QStringLiteral("chart.bar.xaxis"), QStringLiteral("输入统计"),
                    QStringLiteral("每天打了多少字、在哪些应用、2–8 字的高频词。不记句子，只存在本机，可随时清空。"))),
      samplePhrases_(toggle(state, &OnboardingView::Choices::samplePhrases, QStringLiteral("text.quote"),
                            QStringLiteral("添加示例短语"), samplePhrasesDetail(OnboardingView::samples()))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Without a notice the switches start at the top; with one, the layout makes it a child of
    // this step.
    if (notice) layout->addWidget(notice);
    for (FeatureToggle* row : {aiActions_, stats_, samplePhrases_}) layout->addWidget(row);
    connect(&state_, &OnboardingState::choicesChanged, this, &SmartStep::refresh);
    refresh();
}

// Samples with code ab and text X, then code cd and title Y, give "打 ab 出「X」、cd 出Y", followed by
// the closing sentences.
QString SmartStep::samplePhrasesDetail(const std::vector<OnboardingView::Sample>& samples) {
    // The first row gives the product's name, shown as it is typed; the others by what they are.
    QStringList rows;
    for (const auto& sample : samples)
        rows.append(sample.code + QStringLiteral(" 出") +
                    (rows.isEmpty() ? QStringLiteral("「") + sample.text + QStringLiteral("」") : sample.title));
    // More than one row takes the plural "它们", a single one "它".
    return QStringLiteral("打 ") + rows.join(QStringLiteral("、")) +
           (rows.size() > 1 ? QStringLiteral("，下一步就用它们演示；") : QStringLiteral("，下一步就用它演示；")) +
           QStringLiteral("随时可在「自定义短语」删除。");
}

void SmartStep::refresh() {
    const auto& choices = state_.choices();
    aiActions_->setOn(choices.aiActions);
    stats_->setOn(choices.stats);
    samplePhrases_->setOn(choices.samplePhrases);
}

} // namespace tovi
