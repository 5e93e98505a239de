/*
 * Turns a typed request into configuration proposals and shows them for the user to apply or drop.
 * propose() runs the assistant on the thread pool, and its finished handler stores the answer in
 * result_ back on the UI thread. refresh() derives a list of row keys from result_ and hands it to
 * KeyedRows, which calls makeRow() for the widgets; the button's state is then set from the pane.
 * Code that replaces or shortens result_ has to raise resultGeneration_ as well, since the rows
 * are known by keys that contain it.
 */
#include "TOVI_Settings/App/AI/ConfigAssistantSection.h"

#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/ClampedLabel.h"
#include "TOVI_Settings/Kit/ForeignText.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/Unicode.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtConcurrent>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tovi {

using namespace AIPaneParts;

namespace {

constexpr size_t maxListRows = AIAssistantView::maxListRows;

// An explanation as its label and its tooltip show it: whole up to 1000
// characters, else their first 1000 and "…". A longer text would be laid out
// on the UI thread for seconds, and as a tooltip run past any screen.
QString explanationStart(const std::string& explanation) {
    constexpr size_t shown = 1000;
    // Both sizes compared below are in bytes, which is enough to tell whether anything was cut: an
    // explanation of exactly 1000 characters comes back whole, the sizes match and no "…" is
    // added.
    const std::string_view start = prefixOfGraphemes(explanation, shown);
    return text(std::string(start)) + (start.size() < explanation.size() ? QStringLiteral("…") : QString());
}

// The result with the proposals this workspace has no place for yet (a
// schema's setting before the first deploy) among the refused ones.
ConfigAssistant::Result offeringOnlyWhatCanBeWritten(ConfigAssistant::Result result, const SettingsStore& store) {
    // Order is kept on both sides. Of three proposals whose second can't be written, the first and
    // third stay, and the second becomes a line after the assistant's own refusals. A proposal is
    // moved from in the first branch alone, so the other one can still read its title.
    std::vector<ConfigAssistant::Proposal> writable;
    for (auto& proposal : result.proposals) {
        if (store.canWrite(proposal.proposed, proposal.setting)) writable.push_back(std::move(proposal));
        else result.rejected.push_back(proposal.setting.title + "：现在无法修改（输入方案可能还没有部署过，部署一次后再试）");
    }
    result.proposals = std::move(writable);
    return result;
}

} // namespace

ConfigAssistantSection::ConfigAssistantSection(SettingsModel& model, AIAssistantView& pane, QWidget* parent)
    : QWidget(parent), model_(model), pane_(pane), rows_(new KeyedRows(KeyedRows::Style::card)) {
    setObjectName(QStringLiteral("assistant"));
    CardForm::makeSection(this, QStringLiteral("用一句话修改配置"), {rows_});
    // Makes the editor and the button, whose pointers are null until then. It also asks the pane
    // for its availability and working state, so the pane must have these ready before it creates
    // this section.
    refresh();
}

// Makes the widget for one key of refresh(). The request and button rows also set the member
// pointers that refresh() and propose() use; the rows of a result read result_, which is set
// whenever refresh() lists their keys.
QWidget* ConfigAssistantSection::makeRow(const QString& key) {
    if (key == QLatin1String("request")) {
        requestEditor_ = growingEditor(QStringLiteral("例如：候选改成 7 个，开启 zh/z 模糊音"), 2, 4);
        requestEditor_->setObjectName(QStringLiteral("request"));
        requestEditor_->setAccessibleName(QStringLiteral("用一句话修改配置"));
        requestEditor_->setFont(Theme::font(TextStyle::body));
        // The button depends on whether there is text, so each edit checks it again. Connected
        // after the font is set, and thus not called while the row is being set up.
        connect(requestEditor_, &QPlainTextEdit::textChanged, this, &ConfigAssistantSection::refresh);
        return requestEditor_;
    }
    if (key == QLatin1String("button")) {
        proposeButton_ = waitingButton(new QPushButton(Symbols::icon(QStringLiteral("sparkles"), Theme::accentText(), 14),
                                                       QStringLiteral("生成修改")));
        proposeButton_->setObjectName(QStringLiteral("propose"));
        // Keeps the width of the labelled button, because refresh() takes away its text and icon
        // while the pane works and it would shrink around the spinner.
        proposeButton_->setMinimumWidth(proposeButton_->sizeHint().width());
        // A child of the button outside any layout; refresh() puts it in the middle.
        proposeSpinner_ = new Spinner(12, proposeButton_);
        proposeSpinner_->hide();
        connect(proposeButton_, &QPushButton::clicked, this, &ConfigAssistantSection::propose);
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        layout->addStretch();
        layout->addWidget(proposeButton_);
        return row;
    }
    // The rows of one result: its number follows the result's generation.
    const QString kind = key.section(u'#', 0, 0);
    // "proposal#3:1" splits into the kind "proposal" and the index 1. A key without a colon, such
    // as "explanation#3", gives index 0, which its branch doesn't use. The generation is not read
    // here.
    const int index = key.section(u':', 1, 1).toInt();
    if (kind == QLatin1String("explanation")) {
        auto* explanation = new ClampedLabel(3, Theme::font(TextStyle::callout), &Theme::secondaryText);
        explanation->setObjectName(QStringLiteral("explanation"));
        explanation->setTextFormat(Qt::PlainText);
        const QString shown = explanationStart(result_->explanation);
        explanation->setText(shown);
        // As written: "<Tab>" is no tag, and the tooltip wraps.
        explanation->setToolTip(Qt::convertFromPlainText(shown));
        explanation->setAccessibleDescription(shown);  // the tooltip's text without its markup
        return explanation;
    }
    if (kind == QLatin1String("nothing")) {
        auto* nothing = plainLabel(QStringLiteral("模型没有提出修改"), TextStyle::callout, &Theme::secondaryText);
        nothing->setObjectName(QStringLiteral("noChanges"));
        return nothing;
    }
    // The subtraction is unsigned and can't wrap, because refresh() adds this key just when there
    // are more proposals than maxListRows. With a limit of 20, 23 proposals would leave 3. The
    // same holds for the refused ones below.
    if (kind == QLatin1String("proposalsLeftOut"))
        return leftOutLine(result_->proposals.size() - maxListRows);
    if (kind == QLatin1String("rejectedLeftOut"))
        return leftOutLine(result_->rejected.size() - maxListRows);
    if (kind == QLatin1String("proposal")) {
        const ConfigAssistant::Proposal& proposal = result_->proposals[index];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("proposal"));
        auto* layout = bareRow(row, 8);
        layout->addWidget(plainLabel(text(proposal.setting.title), TextStyle::body, &Theme::text));
        layout->addStretch();
        // A setting without a current value and one whose value has no string form both show "—".
        const auto current = proposal.current ? proposal.current->stringValue() : std::nullopt;
        ThemeLabel* old = plainLabel(current ? text(*current) : QStringLiteral("—"), TextStyle::body, &Theme::secondaryText);
        QFont struck = old->font();
        struck.setStrikeOut(true);
        old->setFont(struck);
        old->setObjectName(QStringLiteral("current"));
        layout->addWidget(old, 0, Qt::AlignVCenter);
        layout->addWidget(new SymbolLabel(QStringLiteral("arrow.right"), &Theme::tertiaryText, 10), 0, Qt::AlignVCenter);
        ThemeLabel* proposed = plainLabel(text(proposal.proposed.stringValue().value_or("")), TextStyle::body, &Theme::text);
        proposed->setFont(Theme::font(TextStyle::body, QFont::Medium));
        proposed->setObjectName(QStringLiteral("proposed"));
        layout->addWidget(proposed, 0, Qt::AlignVCenter);
        // What would be written is shown; how it differs from the model's own value is said.
        if (proposal.given) {
            ThemeLabel* given = plainLabel(QStringLiteral("（由 ") + isolatedForeignText(text(*proposal.given)) +
                                               QStringLiteral(" 取整）"),
                                           TextStyle::caption, &Theme::secondaryText);
            given->setObjectName(QStringLiteral("given"));
            layout->addWidget(given, 0, Qt::AlignVCenter);
        }
        return row;
    }
    if (kind == QLatin1String("rejected")) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("rejected"));
        auto* layout = bareRow(row, 6);
        layout->addWidget(new SymbolLabel(QStringLiteral("xmark.circle"), &Theme::warning, 12), 0, Qt::AlignTop);
        layout->addWidget(plainLabel(text(result_->rejected[index]), TextStyle::caption, &Theme::warning, true), 1);
        return row;
    }
    // What remains is the "actions" key. The button counts all proposals, including those past
    // maxListRows that have no row, because applyProposals() writes them all.
    auto* row = new QWidget;
    auto* layout = bareRow(row, 8);
    layout->addStretch();
    auto* discard = new QPushButton(QStringLiteral("放弃"));
    discard->setObjectName(QStringLiteral("discard"));
    connect(discard, &QPushButton::clicked, this, &ConfigAssistantSection::discardProposals);
    auto* apply = new ProminentButton(QStringLiteral("应用 %1 项修改").arg(result_->proposals.size()));
    apply->setObjectName(QStringLiteral("apply"));
    connect(apply, &QPushButton::clicked, this, &ConfigAssistantSection::applyProposals);
    layout->addWidget(discard);
    layout->addWidget(apply);
    return row;
}

// Safe to call at any time on the UI thread: the keys are built from result_ alone, and the
// button's state is worked out anew from the pane and the editor.
void ConfigAssistantSection::refresh() {
    // These two keys carry no generation, so the editor with its text and the button stay the same
    // widgets from one result to the next.
    QStringList keys{QStringLiteral("request"), QStringLiteral("button")};
    if (result_) {
        const QString generation = QString::number(resultGeneration_);
        if (!result_->explanation.empty()) keys << QStringLiteral("explanation#%1").arg(generation);
        // An explanation may stand above this line: the model can answer in words and propose no
        // change.
        if (result_->proposals.empty() && result_->rejected.empty()) keys << QStringLiteral("nothing#%1").arg(generation);
        for (size_t i = 0; i < std::min(result_->proposals.size(), maxListRows); ++i)
            keys << QStringLiteral("proposal#%1:%2").arg(generation).arg(i);
        if (result_->proposals.size() > maxListRows) keys << QStringLiteral("proposalsLeftOut#%1").arg(generation);
        for (size_t i = 0; i < std::min(result_->rejected.size(), maxListRows); ++i)
            keys << QStringLiteral("rejected#%1:%2").arg(generation).arg(i);
        if (result_->rejected.size() > maxListRows) keys << QStringLiteral("rejectedLeftOut#%1").arg(generation);
        // With refused proposals alone there is nothing to apply, so the buttons are left out.
        if (!result_->proposals.empty()) keys << QStringLiteral("actions#%1").arg(generation);
    }
    // Has to come before the lines below, which use the editor and button that the first update
    // creates.
    rows_->update(keys, [this](const QString& key) { return makeRow(key); });

    const auto& availability = pane_.availability();
    const bool working = pane_.isWorking();
    // An availability that isn't known yet counts as not ready. The pane's working state is shared
    // by its sections, so a request from another one disables this button too.
    const bool ready = !working && availability && availability->isAvailable();
    proposeButton_->setEnabled(ready && !requestEditor_->toPlainText().isEmpty());
    proposeSpinner_->setVisible(working);
    proposeButton_->setText(working ? QString() : QStringLiteral("生成修改"));
    proposeButton_->setIcon(working ? QIcon() : Symbols::icon(QStringLiteral("sparkles"), Theme::accentText(), 14));
    // Centred by hand from the button's size at this moment: a spinner 12 wide in a button 120
    // wide goes to x = 54.
    proposeSpinner_->move((proposeButton_->width() - proposeSpinner_->width()) / 2,
                          (proposeButton_->height() - proposeSpinner_->height()) / 2);
}

void ConfigAssistantSection::propose() {
    // One request at a time for the whole pane; a direct call is stopped here even if the button
    // has not been disabled.
    if (pane_.isWorking()) return;
    // What was refused belonged to the previous request; without proposals nothing of it is left.
    if (result_ && !result_->rejected.empty()) {
        result_->rejected.clear();
        if (result_->proposals.empty()) result_.reset();
        ++resultGeneration_;
    }
    pane_.setWorking(true);
    // Everything the task needs is fetched here on the UI thread and captured by value, without
    // `this`, so the worker reads neither the editor nor the model.
    const SettingsStore store = model_.store();
    const auto current = pane_.currentProvider();
    const std::string request = requestEditor_->toPlainText().toStdString();
    auto* watcher = new QFutureWatcher<Outcome<ConfigAssistant::Result>>(this);
    // With `this` as context the handler runs on the UI thread and is dropped if the section is
    // destroyed first; the task itself then still runs to its end. The watcher can't be deleted
    // directly inside its own signal, hence deleteLater().
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto outcome = watcher->result();
        // A cancelled task matches neither branch: the earlier result stays, no error is shown,
        // and the pane just stops working. A failed one keeps the earlier result too, but reports
        // its error.
        if (const auto* answer = std::get_if<ConfigAssistant::Result>(&outcome)) {
            result_ = *answer;
            ++resultGeneration_;
        } else if (std::holds_alternative<std::string>(outcome)) {
            model_.setLastError(std::get<std::string>(outcome));
            model_.setRevision(model_.revision() + 1);
        }
        // Comes last, so that whatever is redrawn on this change already sees the new result or
        // error.
        pane_.setWorking(false);
    });
    // Set after the connection, so that a task that ends at once is still noticed. attempt() turns
    // a standard exception into a value, which the handler sorts out above.
    watcher->setFuture(QtConcurrent::run([current, catalog = model_.catalog(), store, request] {
        return attempt<ConfigAssistant::Result>([&] {
            // The assistant reads current values from the same store that afterwards decides which
            // proposals can be written.
            auto result = ConfigAssistant(current, catalog).propose(request, [&](const SettingCatalog::Setting& setting) {
                return store.value(setting);
            });
            return offeringOnlyWhatCanBeWritten(std::move(result), store);
        });
    }));
}

void ConfigAssistantSection::applyProposals() {
    if (!result_) return;
    // Every proposal is written, also after a failed one, whose error stays on
    // screen; the automatic deploy takes them all at once.
    std::vector<std::pair<ConfigValue, SettingCatalog::Setting>> changes;
    for (const auto& proposal : result_->proposals) changes.emplace_back(proposal.proposed, proposal.setting);
    model_.setAll(changes);
    // Reset before the editor is cleared: clear() can emit textChanged, whose refresh() would
    // otherwise list the applied proposals again. The call below removes their rows even without
    // that signal.
    result_.reset();
    requestEditor_->clear();
    refresh();
}

// The request stays in the editor to be reworded. The generation needs no step here, since the
// next answer raises it before its rows are made.
void ConfigAssistantSection::discardProposals() {
    result_.reset();
    refresh();
}

} // namespace tovi
