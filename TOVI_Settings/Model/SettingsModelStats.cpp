/*
 * Reads usage records from statsStore_ for display, and lets words from them be pinned as custom
 * phrases or blocked. The activity report is cached behind two checks: a cheap key made of both
 * revisions, then the revision, day and activity stamp it was built from. A new revision_
 * therefore forces a fresh report, while a new statsRevision_ alone does so only if the day or
 * stamp has changed.
 */
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Packages/PhraseCode.h"
#include "TOVICore/Support/Calendar.h"
#include "TOVICore/Support/DistributedNotification.h"
#include "TOVICore/Support/FileError.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

namespace tovi {

void SettingsModel::setStatsRevision(int revision) {
    assign(statsRevision_, revision, &SettingsModel::statsRevisionChanged);
}

uint64_t SettingsModel::reportKey(int64_t revision, int64_t statsRevision) {
    // Unsigned, so that the product wraps instead of overflowing.
    return static_cast<uint64_t>(revision) * 1000003u + static_cast<uint64_t>(statsRevision);
}

// The reference points into the cache, so it holds only until a later call rebuilds the report.
const ActivityReport& SettingsModel::activityReport() {
    const uint64_t key = reportKey(revision_, statsRevision_);
    if (cachedReport_ && cachedReport_->first == key) return cachedReport_->second;
    // Reading and decoding a year of records costs more than a frame, and
    // every showing of the pane asks again.
    const Date now = clock();
    const Calendar calendar = Calendar::current();
    auto source = std::make_tuple(revision_, calendar.startOfDay(now), statsStore_.activityStamp());
    // Same source under a new key: the report is kept and only the key moves. With revision_ 3 and
    // statsRevision_ going from 7 to 8, the key goes from 3000016 to 3000017.
    if (cachedReport_ && source == reportSource_)
        cachedReport_->first = key;
    else
        cachedReport_.emplace(key, statsStore_.report(now, calendar));
    reportSource_ = std::move(source);
    return cachedReport_->second;
}

UsageSummary SettingsModel::usageSummary(int days) const {
    return statsStore_.summary(days, clock(), Calendar::current());
}

void SettingsModel::clearUsageStats() {
    statsStore_.clear();
    QDBusMessage posted = QDBusMessage::createSignal(kNotificationObjectPath, kNotificationInterface, kNotificationMember);
    // The name is passed with its length, since a view need not end in a null character.
    posted << QString::fromUtf8(UsageStatsStore::clearedNotification.data(),
                                static_cast<qsizetype>(UsageStatsStore::clearedNotification.size()))
           << QVariantMap();
    QDBusConnection::sessionBus().send(posted);
    setRevision(revision_ + 1);
}

std::optional<std::string> SettingsModel::pinUsageWord(const std::string& word) {
    const auto code = phraseCode(word, phraseTable().schemas);
    // Without a code for the word there is nothing to type, so the phrases stay untouched.
    if (!code) return std::nullopt;
    CustomPhrases edited = phrases();
    edited.add(CustomPhrases::Phrase(word, *code));
    setPhrases(std::move(edited));
    setPhrasesDirty(true);
    savePhrases();
    setRevision(revision_ + 1);
    return code;
}

bool SettingsModel::isPinned(const std::string& word) const {
    // Compares the text alone, whatever code the phrase has; unpinUsageWord needs the code as
    // well.
    return std::ranges::any_of(phrases().phrases, [&](const CustomPhrases::Phrase& phrase) { return phrase.text == word; });
}

bool SettingsModel::unpinUsageWord(const std::string& word) {
    const auto code = phraseCode(word, phraseTable().schemas);
    if (!code) return false;
    // Edited as a copy, so when remove finds no match the model's phrases and dirty flag are
    // unchanged.
    CustomPhrases edited = phrases();
    if (!edited.remove(word, *code)) return false;
    setPhrases(std::move(edited));
    setPhrasesDirty(true);
    savePhrases();
    setRevision(revision_ + 1);
    return true;
}

void SettingsModel::blockUsageWord(const std::string& word) {
    try {
        statsStore_.block(word);
    } catch (const std::exception& error) {
        setLastError(userFacingDescription(error));
    }
    setRevision(revision_ + 1);
}

} // namespace tovi
