// The subscribe commands end to end: the built tool against a loopback web
// server standing in for the vocabulary host, the code-hosting service and the
// maker's catalogue, then a deploy and a librime session typing a word.

#include "RimeKit/MainQueue.h"
#include "RimeKit/RimeEngine.h"
#include "RimeKit/RimeSession.h"
#include "RimeKit/tests/RimeTestWorkspace.h"
#include "TOVICore/Workspace/SettingsStore.h"
#include "TOVICore/Vocabulary/SubscriptionManager.h"
#include "TOVICore/tests/VocabularyHost.h"
#include "tovi/tests/ToviProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <array>
#include <sys/stat.h>
#include <unicode/utf8.h>

using namespace tovi;
namespace fs = std::filesystem;

namespace {

// The "#" line is a comment of the word list, so this text counts as 3 entries; moreWords adds two
// words and counts as 5.
const std::string words = "# 订阅词库\n鲸码云\n幂等性\n云原生\n";
const std::string moreWords = words + "向量库\n算力池\n";
const std::string usage = "Usage: ";

// Encodes one code point. The macro writes without checking bounds, so the buffer first gets
// U8_MAX_LENGTH bytes, the longest UTF-8 sequence, and is then cut to what was written: U+4E00
// leaves 3 bytes.
std::string utf8(char32_t character) {
    std::string text(U8_MAX_LENGTH, '\0');
    size_t length = 0;
    U8_APPEND_UNSAFE(text.data(), length, static_cast<UChar32>(character));
    text.resize(length);
    return text;
}

// Gives every test a workspace with luna_pinyin enabled and a loopback server, and runs the built
// tool against both. Each command is a process of its own, so what one step leaves for the next
// passes through the files of the user folder. The helpers read those files, or open them with
// librime inside the test process.
class SubscribeCommand : public ::testing::Test {
protected:
    // The routes are in place before the server starts. The commits answer belongs to the same o/r
    // as the word list and supplies the date that `subscribe list` prints. The catalogue is served
    // so that a request for it would be recorded and noticed.
    void SetUp() override {
        host.put("/o/r/main/words.txt", {.body = words, .etag = "\"one\""});
        host.put("/repos/o/r/commits", {.body = R"([{"commit": {"committer": {"date": "2024-06-30T12:00:00Z"}}}])"});
        host.put("/api/vocabulary.json",
                 {.body = R"({"version": 1, "name": "推荐词库", "feeds": [{"id": "law", "name": "法律",
                             "description": "法律术语", "url": "https://example.org/law.txt"}]})"});
        host.start();
        SettingsStore(TOVIPaths(user), SettingCatalog::bundled()).setEnabledSchemas({"luna_pinyin"});
    }

    // Builds what goes in front of the command: variable assignments, or "-u", the env(1) option
    // that unsets a variable inherited from the shell running the tests. The option has to stay
    // first, because env reads no more options after the first assignment.
    std::string environment(bool withSite = true) const {
        return (withSite ? "TOVI_SITE_URL=" + host.root() : "-u TOVI_SITE_URL") +
               " TOVI_GITHUB_RAW_URL=" + host.root() + " TOVI_GITHUB_API_URL=" + host.root();
    }

    test::ToviOutcome run(const std::string& arguments, bool withSite = true) {
        return test::runTovi(arguments + " " + test::workspaceArguments(user), environment(withSite));
    }

    // The number of entries the full-pinyin table holds.
    size_t tableEntries() const {
        // Counts lines after the "..." that ends the YAML header. The marker with its two newlines
        // is 5 characters, so the search starts on the line after it, and that line itself is not
        // counted. From there each newline followed by something other than "#" counts one. With
        // "...\n# no comment\n鲸码云\tjingmayun\n" the newline ending the comment gives 1, and the
        // last newline, with nothing behind it, gives none.
        const std::string table = test::readFile(user / "tovi_online.txt");
        const auto body = table.find("\n...\n");
        size_t count = 0;
        for (size_t at = table.find('\n', body + 5); at != std::string::npos; at = table.find('\n', at + 1))
            if (at + 1 < table.size() && table[at + 1] != '#') ++count;
        return count;
    }

    // Reads the table at the moment of the call, so call it after the command whose output it is
    // compared with. The number is taken from the file because the table also holds words that
    // come from no subscription.
    std::string rebuiltWith() const { return std::to_string(tableEntries()) + " entries"; }

    // Returns the first page of candidates for the keys. The workspace must have been deployed
    // before. The inner scope ends the session before the engine is finalized, and draining the
    // queue keeps callbacks of this engine run from reaching the next one.
    std::vector<std::string> candidates(const std::string& keys) {
        RimeEngine& engine = RimeEngine::shared();
        engine.initialize(test::deployedTraits(user, dir / "logs"));
        std::vector<std::string> texts;
        {
            const auto session = engine.createSession();
            EXPECT_TRUE(session->selectSchema("luna_pinyin"));
            EXPECT_TRUE(session->simulate(keys));
            for (const auto& candidate : session->context().candidates) texts.push_back(candidate.text);
        }
        engine.finalize();
        MainQueue::shared().drain();
        return texts;
    }

    test::TempDir dir;
    // Initialized from dir, so it has to stay declared after it.
    fs::path user = dir / "user";
    test::VocabularyHost host;
};

} // namespace

// One story told in steps, each relying on the state the previous one left: add, update, a failed
// add, refused addresses, removals, then a deploy. Reordering steps changes the expected counts
// and the expected ETags.
TEST_F(SubscribeCommand, AddsListsUpdatesAndRemovesThenADeployTypesTheWords) {
    const std::string url = host.url("/o/r/main/words.txt");
    auto outcome = run("subscribe list");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");

    outcome = run("subscribe add " + url + " --name 我的词库");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "subscribed words: 3 entries; tables rebuilt with " + rebuiltWith() +
                               "\nrun `tovi deploy` to apply\n");
    // The name given on the command line is stored beside the id. The id is "words", from the file
    // name in the address, and it is what the listing shows and what remove takes.
    EXPECT_EQ(SubscriptionManager(TOVIPaths(user)).subscriptions()[0].name, "我的词库");
    // The word list gives no codes, so the pinyin in the table was worked out from the characters.
    EXPECT_NE(test::readFile(user / "tovi_online.txt").find("鲸码云\tjingmayun"), std::string::npos);

    outcome = run("subscribe list");
    EXPECT_EQ(outcome.out, "words  3 词  +0  更新于 2024-06-30T12:00:00Z  " + url + "\n");

    // Right after the add no feed is due, so a plain update checks 0 feeds; --force below asks for
    // them regardless.
    outcome = run("subscribe update");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "checked 0 feeds; cached content unchanged\n");

    // Two more words under a new ETag: 3 entries become 5, which is the "+2 new" of the report.
    host.put("/o/r/main/words.txt", {.body = moreWords, .etag = "\"two\""});
    outcome = run("subscribe update --force");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "words: 5 entries, +2 new\ntables rebuilt with " + rebuiltWith() +
                               "\nrun `tovi deploy` to apply\n");
    // The tool neither fetches nor follows the remote catalogue.
    EXPECT_TRUE(host.requests("/api/vocabulary.json").empty());
    // The request carried the ETag stored by the add. It was "one" although the server already
    // held "two", so the new body came back and "two" was stored in its place.
    EXPECT_EQ(host.requests("/o/r/main/words.txt").back().ifNoneMatch, "\"one\"");

    // A failed first download keeps the subscription and refuses the command.
    outcome = run("subscribe add " + host.url("/missing.txt"));
    // A failed download is status 1, unlike the 64 of a usage error. The subscription stays in the
    // list under the id "missing", which the next update and listing show.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Error: 下载失败（HTTP 404）\n");

    // Run without TOVI_SITE_URL. The words feed is unchanged this time, yet still reports "+2
    // new": the figure belongs to the last download that changed the text. Since neither feed
    // brought new content, no table is rebuilt and the summary line says so.
    outcome = run("subscribe update --force", false);
    EXPECT_EQ(outcome.out, "words: 5 entries, +2 new\nmissing: 0 entries, +0 new\nmissing: ⚠️ 下载失败（HTTP 404）\n"
                           "checked 2 feeds; cached content unchanged\n");
    EXPECT_EQ(host.requests("/o/r/main/words.txt").back().ifNoneMatch, "\"two\"");

    // A feed that was never downloaded has no date and shows a dash, together with the error of
    // its last attempt.
    outcome = run("subscribe list");
    EXPECT_EQ(outcome.out, "words  5 词  +2  更新于 2024-06-30T12:00:00Z  " + url + "\nmissing  0 词  +0  更新于 —  " +
                               host.url("/missing.txt") + "  ⚠️ 下载失败（HTTP 404）\n");

    outcome = run("subscribe add ftp://example.com/words.txt");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Error: 请输入 http(s) 开头的词库地址\n");

    // An id that names no subscription deletes nothing, wherever it points.
    test::writeFile(user / "x.txt", "mine");
    // Seen from tovi/subscriptions, where the cached texts are kept as <id>.txt, this id would
    // lead to x.txt in the user folder, the file written just above.
    outcome = run("subscribe remove ../../x");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "removed ../../x; tables rebuilt with " + rebuiltWith() + "\n");
    EXPECT_TRUE(fs::exists(user / "x.txt"));

    // The feed never had words, so removing it leaves the entry count as it was; the listing below
    // shows that the words feed keeps its own figures.
    outcome = run("subscribe remove missing");
    EXPECT_EQ(outcome.out, "removed missing; tables rebuilt with " + rebuiltWith() + "\n");
    EXPECT_EQ(run("subscribe list").out, "words  5 词  +2  更新于 2024-06-30T12:00:00Z  " + url + "\n");

    // Called without environment(), so the deploy is given none of the loopback addresses and
    // works from what the workspace already holds.
    outcome = test::runTovi("deploy " + test::workspaceArguments(user));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // 算力池 is only in the second version of the list, so finding it shows that the update, not just
    // the first add, reached the compiled dictionary.
    const auto typed = candidates("suanlichi");
    EXPECT_NE(std::find(typed.begin(), typed.end(), "算力池"), typed.end());
}

// Missing arguments and unknown options end with 64, the EX_USAGE of sysexits.h, and a message
// that begins with "Error: ". The bare group name is no mistake: it prints its help and ends with
// 0.
TEST_F(SubscribeCommand, RefusesMissingArgumentsAsUsageErrors) {
    for (const char* arguments : {"subscribe add", "subscribe remove", "subscribe update --everything"}) {
        const auto outcome = run(arguments);
        EXPECT_EQ(outcome.status, 64) << arguments;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(outcome.err.rfind("Error: ", 0), 0u) << outcome.err;
    }
    const auto group = test::runTovi("subscribe");
    EXPECT_EQ(group.status, 0);
    EXPECT_NE(group.out.find("Online vocabularies (Rime dict.yaml / table / word list URLs)."), std::string::npos);
}

// Runs commands whose arguments hold broken UTF-8 and compares the stored files byte for byte with
// copies taken before. A valid subscription is added first, so that there is a list to damage.
TEST_F(SubscribeCommand, RefusesTextThatIsNotUTF8BeforeWritingAnything) {
    const std::string url = host.url("/o/r/main/words.txt");
    ASSERT_EQ(run("subscribe add " + url).status, 0);
    const std::string list = test::readFile(user / "tovi/subscriptions.json");
    const std::string generated = test::readFile(user / "tovi/generated/default.yaml");
    // The $'\x..' quoting is bash's, hence the explicit bash below. The cases are a byte that
    // never occurs in UTF-8, a lead byte without its continuation, at the end of the address
    // itself, and a three-byte character cut after two bytes. The last literal is wrapped in
    // std::string because all elements of the list must have one type.
    for (const std::string& arguments : {"subscribe add " + url + "x --name $'\\xff'",
                                        "subscribe add " + url + "$'\\xc3'",
                                        "subscribe add " + url + "y --name $'ok\\xe4\\xbd'",
                                        std::string("set switcher.caption $'\\xff'")}) {
        // Standard error is merged into the output here, so the message is looked for in
        // outcome.out.
        const auto outcome = test::runShell("bash -c \"" + std::string(TOVI_EXECUTABLE) + " " + arguments + " " +
                                            test::workspaceArguments(user) + " 2>&1\"");
        EXPECT_EQ(outcome.status, 64) << arguments;
        EXPECT_NE(outcome.out.find(": not UTF-8 text\n"), std::string::npos) << outcome.out;
    }
    EXPECT_EQ(test::readFile(user / "tovi/subscriptions.json"), list);
    EXPECT_EQ(test::readFile(user / "tovi/generated/default.yaml"), generated);
    EXPECT_EQ(run("subscribe list").out.rfind("words  3 词", 0), 0u);
}

// Reading commands and writing commands part ways on a damaged list: list reports it on standard
// error and still ends with 0, while add and remove end with 1 and leave the user's text as it is,
// typo included.
TEST_F(SubscribeCommand, AHandEditedListThatDoesNotDecodeIsShownEmptyAndNeverSavedOver) {
    const std::string url = host.url("/o/r/main/words.txt");
    ASSERT_EQ(run("subscribe add " + url).status, 0);
    const fs::path listFile = user / "tovi/subscriptions.json";
    std::string edited = test::readFile(listFile);
    // Puts a string without a colon in front of the first key, which makes the whole document
    // invalid JSON.
    edited.insert(edited.find('{') + 1, "\"oops\" ");  // one typo
    test::writeFile(listFile, edited);

    auto outcome = run("subscribe list");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, SubscriptionError::unreadableList(listFile).description() + "\n");
    for (const std::string& arguments : {"subscribe add " + host.url("/o/r/main/other.txt"), std::string("subscribe remove words")}) {
        outcome = run(arguments);
        EXPECT_EQ(outcome.status, 1) << arguments;
        EXPECT_EQ(outcome.err, "Error: " + SubscriptionError::unreadableList(listFile).description() + "\n");
        EXPECT_EQ(test::readFile(listFile), edited);
    }
}

// Opening a FIFO without a writer blocks and /dev/zero never ends, so the kind of file has to be
// checked before any reading.
TEST_F(SubscribeCommand, ALocalAddressThatIsNoRegularFileIsRefusedAtOnce) {
    const fs::path fifo = dir / "words.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& address : {"file://" + fifo.string(), std::string("file:///dev/zero"), "file://" + dir.path().string()}) {
        // Bounded by timeout(1): a read that waits for a writer would hang the test.
        const auto outcome = test::runTovi("subscribe add " + address + " " + test::workspaceArguments(user), "timeout 30");
        // timeout(1) would end with 124 if it had to stop the command, so status 1 also shows that
        // the tool came back by itself.
        EXPECT_EQ(outcome.status, 1) << address;
        EXPECT_NE(outcome.err.find("不是普通文件（可能是文件夹、设备或管道），不能作为词库"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(usage), std::string::npos) << outcome.err;
    }
}

// The file name holds the byte FF, which JSON text can't carry. The name is therefore stored in
// its percent-encoded form, a%FF.txt, and the subscription gets the id "a". The rest of the list
// has to stay readable, and the one word has to come and go with its feed.
TEST_F(SubscribeCommand, AFileNameThatIsNotUTF8KeepsTheListReadableAndTheOtherWords) {
    ASSERT_EQ(run("subscribe add " + host.url("/o/r/main/words.txt")).status, 0);
    const size_t entriesBefore = tableEntries();
    test::writeFile(dir / "a\xff.txt", "向量库\n");

    const auto added = run("subscribe add 'file://" + dir.path().string() + "/a%FF.txt'");
    EXPECT_EQ(added.status, 0) << added.err;
    const std::string list = test::readFile(user / "tovi/subscriptions.json");
    const auto stored = nlohmann::json::parse(list);  // throws on bytes that aren't UTF-8
    EXPECT_EQ(stored[1]["name"], "a%FF.txt");
    EXPECT_EQ(tableEntries(), entriesBefore + 1) << list;

    const auto listed = run("subscribe list");
    EXPECT_EQ(listed.err, "");
    EXPECT_NE(listed.out.find("words  3 词"), std::string::npos) << listed.out;
    // The leading newline ties the match to the start of a line, as "a" alone could match
    // anywhere.
    EXPECT_NE(listed.out.find("\na  1 词"), std::string::npos) << listed.out;
    EXPECT_EQ(run("subscribe remove a").status, 0);
    EXPECT_EQ(tableEntries(), entriesBefore);
}

// Stopped by Ctrl-C or SIGTERM at moments spread over its run, an update leaves
// no temporary file behind, records no failure, and a text it stored has
// reached the tables.
TEST_F(SubscribeCommand, AnInterruptedUpdateStoresWordsOnlyTogetherWithTheirTables) {
    // Even versions end with the first marker and odd versions with the second, so the marker
    // found in a file tells which kind of version it came from.
    const std::array<std::string, 2> markers = {"鲸码云", "算力池"};
    const auto vocabulary = [&](int version) {
        std::string text;
        // Pairs 5000 first characters with 20 second ones, giving 100000 different words: i = 5001
        // yields U+4E01 twice. The size makes the update long enough to be interrupted in the
        // middle.
        for (char32_t i = 0; i < 100000; ++i)
            text += utf8(U'\u4e00' + i % 5000) + utf8(U'\u4e00' + i / 5000) + "\tzi ci\t1\n";
        return text + markers[version % 2] + "\n";
    };
    // Every version gets an ETag of its own, so no update can take the text for unchanged.
    const auto publish = [&](int version) {
        host.put("/o/r/main/words.txt", {.body = vocabulary(version), .etag = "\"" + std::to_string(version) + "\""});
    };
    publish(0);
    ASSERT_EQ(run("subscribe add " + host.url("/o/r/main/words.txt")).status, 0);
    const auto update = test::toviCommand("subscribe update --force " + test::workspaceArguments(user), environment());
    // Published before the measurement, so that the timed run does the full work of a changed text
    // and not the short path of an unchanged one.
    publish(1);
    const auto span = test::runningTime(update);

    constexpr int moments = 12;
    // Versions 0 and 1 are used up, so counting starts at 2. The delay runs from 0 to 11/12 of the
    // measured time; moment 8, for example, interrupts after 6/12, half way.
    for (int moment = 2; moment < moments + 2; ++moment) {
        publish(moment);
        const int signal = moment % 2 ? SIGTERM : SIGINT;
        const int status = test::interruptAfter(update, span * (moment - 2) / moments, signal);
        // Either the run finished first, or it ended with the shell's convention for a signal: 130
        // for SIGINT, 143 for SIGTERM.
        EXPECT_TRUE(status == 0 || status == 128 + signal) << "at moment " << moment << ": " << status;
        for (const auto& entry : fs::directory_iterator(user))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tovi_online")) << entry.path();
        // Each marker must be in both the stored text and the table, or in neither. A new text
        // beside an old table would show the new marker in the first file only. In the table a
        // word is followed by a tab and its code, hence the tab in that search.
        const std::string stored = test::readFile(user / "tovi/subscriptions/words.txt");
        const std::string table = test::readFile(user / "tovi_online.txt");
        for (const std::string& marker : markers)
            EXPECT_EQ(stored.find(marker) != std::string::npos, table.find(marker + "\t") != std::string::npos)
                << marker << " at moment " << moment;
        // An interruption is not a download error, so the list must not show one to the user
        // afterwards.
        EXPECT_FALSE(SubscriptionManager(TOVIPaths(user)).subscriptions().at(0).lastError) << "at moment " << moment;
    }
}
