/*
 * Runs VocabularyExtractor over the pasted text on a worker thread and turns the result into rows
 * whose ticked terms go into the phrase table. What is shown is derived: extract() and
 * addChosenTerms() change terms_, refusedTerms_, chosen_ and message_, and refresh() turns these
 * into row keys, for which makeRow() builds the widgets. The keys of result rows carry
 * termsGeneration_, so the rows of one extraction are not taken for those of the next. The pane's
 * working flag is raised when a request starts and lowered in its finished handler; while it is
 * up, extract() returns at once.
 */
#include "TOVI_Settings/App/AI/NewWordExtractionSection.h"

#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/AI/AIPaneParts.h"
#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/ForeignText.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/PhraseCode.h"
#include "TOVICore/Support/Unicode.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtConcurrent>

#include <algorithm>
#include <unordered_set>

namespace tovi {

using namespace AIPaneParts;

namespace {

constexpr size_t maxListRows = AIAssistantView::maxListRows;
// A note is a short category; a longer one is cut here.
constexpr size_t longestNote = 40;

// Text of the model, as a row shows it: cut after `length` characters,
// isolated from the row's own words, and with any control character that
// would be refused, and any invisible format character, shown as its code,
// never obeyed (the joiners inside an emoji stay).
QString shownText(const std::string& utf8, size_t length) {
    // Cuts first and escapes afterwards, so the limit counts characters of the text itself and no
    // escape code is split at the end. With a length of 40, a note of 45 characters shows 40 and
    // the ellipsis, while one of exactly 40 shows whole.
    const std::string_view start = prefixOfGraphemes(utf8, length);
    const bool hides = containsUnsafeControl(start) || containsInvisibleFormat(start);
    const QString cut = text(hides ? escapingControlCharacters(start) : std::string(start));
    return isolatedForeignText(cut + (start.size() < utf8.size() ? QStringLiteral("…") : QString()));
}

QString refusalLine(const VocabularyExtractor::Refusal& refusal) {
    using Reason = VocabularyExtractor::Refusal::Reason;
    // A text refused as too long is cut here as well, so the reason behind it stays readable.
    const QString term = QStringLiteral("「") + shownText(refusal.text, VocabularyExtractor::maxTermLength) +
                         QStringLiteral("」");
    switch (refusal.reason) {
    case Reason::controlCharacters: return term + QStringLiteral("含有控制字符，不能加入");
    case Reason::invisibleCharacters: return term + QStringLiteral("含有看不见的格式字符（如零宽字符），不能加入");
    case Reason::tooLong:
        return term + QStringLiteral("超过 %1 个字，不能加入").arg(VocabularyExtractor::maxTermLength);
    case Reason::noInputCode: return term + QStringLiteral("没有可作编码的拼音、字母或数字，不能加入");
    case Reason::alreadyExcluded: return term + QStringLiteral("已在自定义短语里");
    case Reason::overLimit:
        return term + QStringLiteral("超出一次最多 %1 个词的上限，不能加入").arg(VocabularyExtractor::maxTerms);
    }
    return term;
}

} // namespace

NewWordExtractionSection::NewWordExtractionSection(SettingsModel& model, AIAssistantView& pane, QWidget* parent)
    : QWidget(parent), model_(model), pane_(pane), rows_(new KeyedRows(KeyedRows::Style::card)) {
    setObjectName(QStringLiteral("extraction"));
    CardForm::makeSection(this, QStringLiteral("从文本中发现新词"), {rows_});
    // The first refresh() makes the fixed rows and with them the editor, the button and the
    // message line, whose pointers are null until then.
    refresh();
}

// Builds the widget for a key composed by refresh(). The '#' is part of the compared prefixes:
// without it "refused" would also match "refusedLeftOut#3". A key that matches no prefix is taken
// for a term row, so a new kind of row needs its branch before that point.
QWidget* NewWordExtractionSection::makeRow(const QString& key) {
    if (key == QLatin1String("source")) {
        sourceEditor_ = growingEditor(QStringLiteral("粘贴一段文章、会议纪要或聊天记录…"), 4, 8, 90);
        sourceEditor_->setObjectName(QStringLiteral("sourceText"));
        sourceEditor_->setAccessibleName(QStringLiteral("从文本中发现新词"));
        sourceEditor_->setFont(Theme::font(TextStyle::body));
        connect(sourceEditor_, &QPlainTextEdit::textChanged, this, &NewWordExtractionSection::refresh);
        return sourceEditor_;
    }
    if (key == QLatin1String("button")) {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        messageLine_ = plainLabel(QString(), TextStyle::caption, &Theme::secondaryText);
        messageLine_->setObjectName(QStringLiteral("extractionMessage"));
        extractButton_ = waitingButton(new QPushButton(
            Symbols::icon(QStringLiteral("text.magnifyingglass"), Theme::accentText(), 14), QStringLiteral("找出新词")));
        extractButton_->setObjectName(QStringLiteral("extract"));
        connect(extractButton_, &QPushButton::clicked, this, &NewWordExtractionSection::extract);
        layout->addWidget(messageLine_, 0, Qt::AlignVCenter);
        layout->addStretch();
        layout->addWidget(extractButton_);
        return row;
    }
    // refresh() gives out the two left-out keys only when the list is longer than maxListRows, so
    // these unsigned subtractions can't wrap.
    if (key.startsWith(QLatin1String("termsLeftOut#"))) return leftOutLine(terms_.size() - maxListRows);
    if (key.startsWith(QLatin1String("refusedLeftOut#"))) return leftOutLine(refusedTerms_.size() - maxListRows);
    if (key.startsWith(QLatin1String("refused#"))) {
        const auto& refused = refusedTerms_[key.section(u':', 1, 1).toInt()];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("refusedTerm"));
        auto* layout = bareRow(row, 6);
        layout->addWidget(new SymbolLabel(QStringLiteral("xmark.circle"), &Theme::warning, 12), 0, Qt::AlignTop);
        layout->addWidget(plainLabel(refusalLine(refused), TextStyle::caption, &Theme::warning, true), 1);
        return row;
    }
    if (key.startsWith(QLatin1String("add#"))) {
        auto* row = new QWidget;
        auto* layout = bareRow(row, 8);
        layout->addStretch();
        auto* add = new ProminentButton(QString());
        add->setObjectName(QStringLiteral("addTerms"));
        connect(add, &QPushButton::clicked, this, &NewWordExtractionSection::addChosenTerms);
        layout->addWidget(add);
        return row;
    }
    // The index stands behind the colon: "term#3:7" is the eighth term of generation 3.
    const VocabularyExtractor::Term& term = terms_[key.section(u':', 1, 1).toInt()];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("term"));
    auto* layout = bareRow(row, 8);
    auto* box = new QCheckBox(text(term.text));
    box->setObjectName(QStringLiteral("termCheck"));
    // Holds the id by value, because terms_, which `term` refers into, is replaced by the next
    // extraction.
    connect(box, &QCheckBox::toggled, this, [this, id = term.id()](bool on) {
        if (on) chosen_.insert(id);
        else chosen_.erase(id);
        refresh();
    });
    auto* code = new ThemeLabel(termCode(term), monospacedCaption(), &Theme::secondaryText);
    code->setTextFormat(Qt::PlainText);
    code->setObjectName(QStringLiteral("termCode"));
    layout->addWidget(box, 0, Qt::AlignVCenter);
    layout->addWidget(code, 0, Qt::AlignVCenter);
    if (!term.note.empty()) {
        auto* note = plainLabel(shownText(term.note, longestNote), TextStyle::caption2, &Theme::tertiaryText);
        note->setObjectName(QStringLiteral("termNote"));
        layout->addWidget(note, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
    return row;
}

void NewWordExtractionSection::refresh() {
    QStringList keys{QStringLiteral("source"), QStringLiteral("button")};
    const QString generation = QString::number(termsGeneration_);
    // Only the rows are limited. terms_ and chosen_ keep the whole result, so a chosen term
    // without a row is still counted and added.
    const size_t shownTerms = std::min(terms_.size(), maxListRows);
    for (size_t i = 0; i < shownTerms; ++i) keys << QStringLiteral("term#%1:%2").arg(generation).arg(i);
    if (terms_.size() > shownTerms) keys << QStringLiteral("termsLeftOut#%1").arg(generation);
    for (size_t i = 0; i < std::min(refusedTerms_.size(), maxListRows); ++i)
        keys << QStringLiteral("refused#%1:%2").arg(generation).arg(i);
    if (refusedTerms_.size() > maxListRows) keys << QStringLiteral("refusedLeftOut#%1").arg(generation);
    if (!terms_.empty()) keys << QStringLiteral("add#%1").arg(generation);
    // Must come before the lines below, which use widgets that makeRow() creates. The keys of the
    // editor and the button stay the same, so new results don't replace the editor with its text.
    rows_->update(keys, [this](const QString& key) { return makeRow(key); });

    const auto& availability = pane_.availability();
    const bool ready = !pane_.isWorking() && availability && availability->isAvailable();
    extractButton_->setEnabled(ready && !sourceEditor_->toPlainText().isEmpty());
    messageLine_->setVisible(message_.has_value());
    messageLine_->setText(message_.value_or(QString()));
    for (size_t i = 0; i < shownTerms; ++i) {
        QWidget* row = rows_->row(QStringLiteral("term#%1:%2").arg(generation).arg(i));
        auto* box = row->findChild<QCheckBox*>(QStringLiteral("termCheck"));
        // Without the blocker, a changed tick would emit toggled, whose handler calls refresh()
        // again from inside this loop.
        const QSignalBlocker blocker(box);
        box->setChecked(chosen_.contains(terms_[i].id()));
    }
    if (!terms_.empty()) {
        auto* add = rows_->row(QStringLiteral("add#%1").arg(generation))->findChild<QPushButton*>();
        // What would be written: a chosen term the table has meanwhile gained is not counted.
        const int toWrite = withChosenTerms().second;
        add->setText(QStringLiteral("加入自定义短语（%1）").arg(toWrite));
        add->setEnabled(toWrite > 0);
        add->updateGeometry();
    }
}

void NewWordExtractionSection::extract() {
    // Guards direct calls too, not just the button, which refresh() disables while the pane works.
    if (pane_.isWorking()) return;
    pane_.setWorking(true);
    std::unordered_set<std::string> excluding;
    for (const auto& phrase : model_.phrases().phrases) excluding.insert(phrase.text);
    // Provider, text and exclusions are taken here and copied into the task, so the worker reads
    // neither widgets nor the model.
    const auto current = pane_.currentProvider();
    const std::string source = sourceEditor_->toPlainText().toStdString();
    using Extraction = VocabularyExtractor::Extraction;
    auto* watcher = new QFutureWatcher<Outcome<Extraction>>(this);
    // Connected before setFuture(), so that a task that ends at once is not missed. The watcher is
    // a child of the section: if the section is destroyed first, this handler doesn't run.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto outcome = watcher->result();
        if (const auto* found = std::get_if<Extraction>(&outcome)) {
            terms_ = found->terms;
            refusedTerms_ = found->refused;
            // Goes up with every new result. Otherwise the key "term#1:0" would stand for the
            // first term of both the old and the new list, and the old row could stay.
            ++termsGeneration_;
            chosen_.clear();
            // Every found term starts ticked; the user unticks what is not wanted.
            for (const auto& term : terms_) chosen_.insert(term.id());
            message_ = terms_.empty() && refusedTerms_.empty() ? std::optional<QString>(QStringLiteral("没有找到新词"))
                                                               : std::nullopt;
        } else if (std::holds_alternative<std::string>(outcome)) {
            // A failure leaves the terms, ticks and message of the last extraction as they were.
            model_.setLastError(std::get<std::string>(outcome));
            model_.setRevision(model_.revision() + 1);
        }
        // Comes last on success and failure alike, when the result is already in the members. Were
        // it left out on some path, extract() would refuse every later request.
        pane_.setWorking(false);
    });
    watcher->setFuture(QtConcurrent::run([current, source, excluding] {
        return attempt<Extraction>([&] { return VocabularyExtractor(current).extract(source, excluding); });
    }));
}

QString NewWordExtractionSection::termCode(const VocabularyExtractor::Term& term) const {
    // A code computed from the table's schemas goes before the one that came with the term, which
    // serves only when phraseCode() gives none.
    return text(phraseCode(term.text, model_.phraseTable().schemas).value_or(term.code));
}

std::pair<CustomPhrases, int> NewWordExtractionSection::withChosenTerms() const {
    // Works on a copy, so refresh() can call it just to count. The button's number and the terms
    // written come from the same steps: with five ticked terms, one of which the table no longer
    // takes, both are four.
    CustomPhrases phrases = model_.phrases();
    int added = 0;
    for (const auto& term : terms_)
        if (chosen_.contains(term.id())) added += phrases.add(CustomPhrases::Phrase(term.text, termCode(term).toStdString()));
    return {std::move(phrases), added};
}

void NewWordExtractionSection::addChosenTerms() {
    auto [phrases, added] = withChosenTerms();
    // The table is marked dirty before saving, because the flag afterwards tells whether the save
    // succeeded.
    model_.setPhrases(std::move(phrases));
    model_.setPhrasesDirty(true);
    model_.savePhrases();
    // Only a saved table is being applied; a failed save shows in the banner.
    if (!model_.phrasesDirty()) message_ = QStringLiteral("已加入 %1 个词，正在自动应用").arg(added);
    // The result is cleared after a failed save too: the terms are then already in the model's
    // table, which stays dirty.
    terms_.clear();
    refusedTerms_.clear();
    chosen_.clear();
    refresh();
}

} // namespace tovi
