/*
 * Checks the AI settings pane at two levels: its static functions against tables of inputs and
 * expected results, then whole panes driven by clicks, signals and stored values. A pane test
 * writes the connection into the shared user defaults, shows a pane on a temporary workspace, acts
 * on it, and compares the widgets with what reached the defaults, the features file, the
 * credentials file or a local chat service. Because the defaults outlive a single test, the
 * fixture sets them again before each one. Widgets are looked up by object name after pending
 * events have run, and results that arrive later are waited for rather than read at once.
 */
#include "TOVI_Settings/App/AI/AIAssistantView.h"
#include "TOVI_Settings/App/tests/ViewsTestSupport.h"
#include "TOVI_Settings/Kit/Switch.h"
#include "TOVI_Settings/Model/UserDefaults.h"

#include "TOVIAI/CredentialStore.h"
#include "TOVIAI/tests/ChatService.h"
#include "TOVICore/tests/SessionBus.h"
#include "TOVI_Settings/Kit/tests/Waits.h"

#include <QComboBox>
#include <QLabel>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tovi::test {
namespace {

using Check = AIAssistantView::ConnectionCheck;
using Status = AIAssistantView::ExtraJSONStatus;

// Writes the four connection values together, so nothing an earlier test left behind can mix with
// the new ones. A pane that is already shown reacts to each write separately and passes through
// the states in between, so most tests call this before they build the pane.
void setConnection(const QString& provider, const QString& baseURL, const QString& model = "gpt-5-mini",
                   const QString& extraJSON = "") {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(AIAssistantView::providerKey, provider);
    defaults.setString(AIAssistantView::baseURLKey, baseURL);
    defaults.setString(AIAssistantView::modelKey, model);
    defaults.setString(AIAssistantView::extraJSONKey, extraJSON);
}

// The result refers into the list that thinkingPresets() hands out, so that list has to outlive
// the call. An unknown title throws instead of yielding an empty object, which would merge nothing
// and blur the cause of a failure.
const nlohmann::json& presetFields(const QString& title) {
    for (const auto& preset : AIAssistantView::thinkingPresets())
        if (preset.title == title) return preset.fields;
    throw std::runtime_error("no such preset");
}

// The texts of the visible labels inside a widget.
QStringList visibleTexts(const QWidget* widget) {
    // Label changes may still be queued, so they are let through first. Visibility is asked
    // relative to the given widget: a label in a hidden row is found by findChildren but left out
    // here, even though it still has text.
    QCoreApplication::processEvents();
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

// The mask drops the file type bits: a regular file with mode 0100600 gives 0600. The struct
// starts zeroed, so a missing file reads as 0 and fails a comparison with 0600.
mode_t fileMode(const std::filesystem::path& file) {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

// Tooltips are set as rich text, so the markup is parsed away to compare the words a user would
// read.
QString plainToolTip(const QWidget* widget) { return QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText(); }

// In the first three rows the address is fine and the provider string decides, including its
// letter case. In the next two the provider is right and the address decides: without a scheme, or
// empty, it falls back to the on-device provider.
TEST(AIAssistantViewTests, ProviderIsTheServiceOnlyForExactlyOpenAIWithAnAddress) {
    struct Case {
        QString provider;
        QString baseURL;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"apple", "https://api.openai.com/v1", "apple"},
        {"", "https://api.openai.com/v1", "apple"},
        {"OpenAI", "https://api.openai.com/v1", "apple"},
        {"openai", "api.openai.com/v1", "apple"},
        {"openai", "", "apple"},
        {"openai", "https://api.example.com/v1", "openai-compatible"},
    };
    for (const auto& [provider, baseURL, expected] : cases)
        EXPECT_EQ(AIAssistantView::provider(provider, baseURL, "m", "")->id(), expected)
            << provider.toStdString() << " " << baseURL.toStdString();
}

TEST(AIAssistantViewTests, ConnectionStatusTexts) {
    // The expected texts are written for this locale, including its decimal point. The default is
    // process-wide and isn't put back, so code that runs afterwards sees it too.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    struct Case {
        Check check;
        bool hasKey;
        QString expected;
    };
    // Seconds are rounded to one decimal, so 0.96 becomes 1.0 and 12.34 becomes 12.3. A model name
    // is wrapped in the directional isolates U+2068 and U+2069, and a line break inside it turns
    // into a space. Whether a key is stored is varied for the idle state, where it chooses between
    // two texts.
    const std::vector<Case> cases{
        {Check::idle(), true, "已保存 Key，尚未验证"},
        {Check::idle(), false, "尚未配置 API Key"},
        {Check::running(), true, "正在验证…"},
        {Check::passed({"gpt-4o-mini", 0.96, "OK"}), true, "可用 · \u2068gpt-4o-mini\u2069 · 1.0 秒"},
        {Check::passed({"m", 12.34, "OK"}), true, "可用 · \u2068m\u2069 · 12.3 秒"},
        // The service's text keeps its direction to itself, without its stray controls.
        {Check::passed({"gpt-\u202Eunclosed\n\u2066x", 0.5, "OK"}), true, "可用 · \u2068gpt-unclosed x\u2069 · 0.5 秒"},
        {Check::passed({"\u05D0\u05D1", 1, "OK"}), true, "可用 · \u2068\u05D0\u05D1\u2069 · 1.0 秒"},
        {Check::failed("HTTP 401：API Key 无效或没有权限"), true, "HTTP 401：API Key 无效或没有权限"},
        {Check::failed("HTTP 400：\u202Eevil\x01"), true, "HTTP 400：evil"},
    };
    for (const auto& [check, hasKey, expected] : cases)
        EXPECT_EQ(AIAssistantView::connectionStatusText(check, hasKey), expected);
}

TEST(AIAssistantViewTests, ExtraFieldsObjectAndStatus) {
    const Status invalid{false, "不是合法的 JSON 对象，不会被发送"};
    struct Case {
        QString text;
        bool isObject;
        std::optional<Status> status;
    };
    // Blank text gives neither an object nor a status, so an empty editor is not reported as an
    // error. The count covers what would really be merged: of model, stream and temperature just
    // temperature counts, giving 1, and messages alone gives 0.
    const std::vector<Case> cases{
        {"", false, std::nullopt},
        {" \n\t ", false, std::nullopt},
        {"[1, 2]", false, invalid},
        {"\"thinking\"", false, invalid},
        {"42", false, invalid},
        {"{\"thinking\": ", false, invalid},
        {"\n {\"model\": \"x\", \"stream\": true, \"temperature\": 0}\n", true, Status{true, "JSON 有效，将合并 1 个字段"}},
        {"{\"messages\": []}", true, Status{true, "JSON 有效，将合并 0 个字段"}},
        {"{}", true, Status{true, "JSON 有效，将合并 0 个字段"}},
    };
    for (const auto& [text, isObject, status] : cases) {
        EXPECT_EQ(AIAssistantView::extraJSONObject(text).has_value(), isObject) << text.toStdString();
        EXPECT_EQ(AIAssistantView::extraJSONStatus(text), status) << text.toStdString();
    }
}

TEST(AIAssistantViewTests, PresetsMergeWholeTopLevelFields) {
    const QString deepSeek = "{\n  \"thinking\": {\n    \"type\": \"disabled\"\n  }\n}";
    struct Case {
        QString text;
        std::vector<QString> presets;
        QString expected;
    };
    // A preset replaces a top-level field as a whole: the old thinking object loses budget_tokens,
    // while temperature beside it stays. Keys come out sorted, so reasoning_effort precedes
    // thinking although it was merged second. Merging the same preset twice changes nothing more,
    // and text that isn't a JSON object comes back exactly as it was.
    const std::vector<Case> cases{
        {"", {"DeepSeek"}, deepSeek},
        {" \n ", {"Qwen"}, "{\n  \"enable_thinking\": false\n}"},
        {"{\"thinking\": {\"type\": \"enabled\", \"budget_tokens\": 1024}, \"temperature\": 0.3}",
         {"DeepSeek"},
         "{\n  \"temperature\": 0.3,\n  \"thinking\": {\n    \"type\": \"disabled\"\n  }\n}"},
        {"", {"DeepSeek", "OpenAI"}, "{\n  \"reasoning_effort\": \"none\",\n  \"thinking\": {\n    \"type\": \"disabled\"\n  }\n}"},
        {"", {"DeepSeek", "DeepSeek"}, deepSeek},
        {"", {"OpenRouter"}, "{\n  \"reasoning\": {\n    \"effort\": \"none\"\n  }\n}"},
        {"[1]", {"DeepSeek"}, "[1]"},
        {"{\"thinking\": ", {"Qwen"}, "{\"thinking\": "},
    };
    for (const auto& [text, presets, expected] : cases) {
        // Each preset is merged into the result of the one before, as clicking several buttons in
        // a row would do.
        QString merged = text;
        for (const QString& preset : presets) merged = AIAssistantView::mergeFields(merged, presetFields(preset));
        EXPECT_EQ(merged, expected) << text.toStdString();
    }
    // The comparison is sensitive to order, so a new preset has to be added here at the place
    // where it appears in the list.
    const QStringList titles{"DeepSeek", "Gemini", "GLM", "Kimi", "OpenAI", "OpenRouter", "Qwen"};
    QStringList found;
    for (const auto& preset : AIAssistantView::thinkingPresets()) found << preset.title;
    EXPECT_EQ(found, titles);
}

// The pane on a real model with its own credentials file; the connection
// values start at their defaults.
class AIPaneTest : public ::testing::Test {
protected:
    // This stores an explicit on-device choice, which is not the same as having no stored
    // provider. Tests about a missing choice have to remove the key themselves.
    AIPaneTest() { setConnection("apple", "https://api.openai.com/v1"); }

    std::filesystem::path featuresFile() const { return workspace.home() / "Rime" / "tovi" / "features.json"; }
    // Loads the record again through the model's paths on each call, so tests compare what was
    // stored and not a copy taken earlier.
    TOVIFeatures features() { return TOVIFeatures::load(workspace.model().paths()); }

    // The pane works on the fixture's model and must be gone before the workspace is; a local in
    // the test body meets that. The fixed size gives text that depends on width, and the
    // screenshots, the same room each time.
    std::unique_ptr<AIAssistantView> shownPane() {
        auto view = std::make_unique<AIAssistantView>(workspace.model());
        view->resize(860, 1500);
        view->show();
        return view;
    }

    // Lets replaced rows go and new ones show, as the next turn of the event loop would.
    static void settle() {
        // processEvents() by itself leaves objects waiting for deleteLater() alive when called
        // from a test body, so their deletion is sent explicitly. Handling one turn can queue work
        // for the next, hence the repeats.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Returns null when the row doesn't exist, which tests use to prove that it is absent.
    // Settling may delete widgets that were replaced, so fetch a widget again after a change that
    // rebuilds its row instead of keeping the old pointer.
    template <typename T>
    static T* child(const QWidget& view, const QString& name) {
        settle();
        return view.findChild<T*>(name);
    }
    static QWidget* section(const QWidget& view, const QString& name) {
        settle();
        return view.findChild<QWidget*>(name);
    }
    // The switches of a section by their accessible names.
    static QStringList switches(const QWidget& view, const QString& sectionName) {
        // The names keep the order in which the switches are found, so comparing the list checks
        // the order of the rows as well as their presence.
        QStringList names;
        for (const Switch* toggle : descendants<Switch>(section(view, sectionName)))
            if (toggle->isVisibleTo(&view)) names << toggle->accessibleName();
        return names;
    }
    // Hidden switches are passed over, so a click can't land on a row the user wouldn't see. The
    // result is null if no visible switch has the name.
    static Switch* switchNamed(const QWidget& view, const QString& name) {
        settle();
        for (Switch* toggle : descendants<Switch>(&view))
            if (toggle->accessibleName() == name && toggle->isVisibleTo(&view)) return toggle;
        return nullptr;
    }

    ModelWorkspace workspace;
    // Must stay below workspace: members are built in the order they are declared, and this one
    // needs home(). It points the credential store at a file inside the workspace, so these tests
    // don't touch the user's own keys.
    ScopedEnv credentialsEnv{"TOVI_CREDENTIALS_FILE", (workspace.home() / "Credentials" / "credentials.json").string()};
};

// Follows one pane through the life of a key: blank, saved, accepted, rejected by the service, and
// replaced by a malformed one. The steps build on each other, so the stored key and the address
// carry over from one to the next.
TEST_F(AIPaneTest, SavesTheKeyAndTestsTheRealService) {
    ChatService service;
    // Set before the key is saved, because saving starts a check by itself. The spaces and the
    // line break around OK are there to be trimmed in the tooltip.
    service.answer(200, R"({"model": "gpt-test-0613", "choices": [{"message": {"content": " OK \n"}}]})");
    setConnection("openai", QString::fromStdString(service.loopback.url("/v1")), "gpt-test");
    auto view = shownPane();
    auto* key = child<QLineEdit>(*view, "apiKey");
    auto* save = child<QPushButton>(*view, "saveKey");
    auto* verify = child<QPushButton>(*view, "verify");
    auto* status = child<QLabel>(*view, "connectionStatus");
    ASSERT_TRUE(key && save && verify && status);
    EXPECT_EQ(status->text(), "尚未配置 API Key");
    EXPECT_EQ(key->placeholderText(), "粘贴 API Key");
    EXPECT_FALSE(verify->isEnabled());

    // Only white space: nothing stored, the field keeps it.
    key->setText("   \t ");
    EXPECT_FALSE(save->isEnabled());
    // Return is a second way to save that the disabled button doesn't block, so the handler has to
    // turn down a blank key itself. The signal is emitted directly to reach that handler.
    emit key->returnPressed();
    EXPECT_FALSE(std::filesystem::exists(CredentialStore::defaultURL()));
    EXPECT_EQ(key->text(), "   \t ");

    key->setText("  sk-live-123 \t");
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    // Once stored, the key leaves the field and the placeholder alone tells that one exists. No
    // click on the verify button follows: the check that saving started is waited for.
    EXPECT_EQ(key->text(), "");
    EXPECT_EQ(key->placeholderText(), "已保存，输入新的可替换");
    WAIT_EQ(view->check().kind, Check::Kind::passed);
    const auto credentials = readFile(CredentialStore::defaultURL());
    // The key is stored without the white space around it, under the same name as the service
    // provider's id, in a file that its owner alone can read and write.
    EXPECT_EQ(nlohmann::json::parse(credentials), (nlohmann::json{{"openai-compatible", "sk-live-123"}}));
    EXPECT_EQ(fileMode(CredentialStore::defaultURL()), 0600);
    EXPECT_EQ(service.last().authorization, "Bearer sk-live-123");
    EXPECT_EQ(service.last().body["model"], "gpt-test");
    // The name comes from the reply, gpt-test-0613, not from the requested gpt-test. The duration
    // differs on each run, so the expected text is built from the seconds the check recorded.
    EXPECT_EQ(status->text(), "可用 · \u2068gpt-test-0613\u2069 · " +
                                  QLocale().toString(view->check().verification.seconds, 'f', 1) + " 秒");
    EXPECT_EQ(plainToolTip(status), "模型回复：\u2068OK\u2069");
    // A screen reader hears the texts, never the tooltip's markup.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(status);
    EXPECT_EQ(spoken->text(QAccessible::Description), "模型回复：\u2068OK\u2069");
    EXPECT_EQ(spoken->text(QAccessible::Name), status->text());
    EXPECT_TRUE(verify->isEnabled());

    // Any edit of the connection returns the status to idle.
    typeText(child<QLineEdit>(*view, "baseURL"), "/");
    EXPECT_EQ(view->check(), Check::idle());
    EXPECT_EQ(status->text(), "已保存 Key，尚未验证");

    // For a 401 the status gives a fixed explanation and leaves out the error text from the reply
    // body.
    service.answer(401, R"({"error": "bad key"})");
    QTest::mouseClick(verify, Qt::LeftButton);
    WAIT_EQ(view->check().kind, Check::Kind::failed);
    EXPECT_EQ(status->text(), "HTTP 401：API Key 无效或没有权限");

    // Addresses that may not receive the key fail at once, without a request.
    const std::string port = std::to_string(service.loopback.port());
    const std::vector<std::pair<std::string, QString>> refused{
        {"ftp://127.0.0.1:" + port + "/v1", "接口地址不是有效的网址"},
        {"httpx://127.0.0.1:" + port + "/v1", "接口地址不是有效的网址"},
        {"not a url", "接口地址不是有效的网址"},
        {"http://0.0.0.0:" + port + "/v1", "为保护 API Key，非本机地址必须使用 https"},
    };
    const size_t sent = service.requests().size();
    for (const auto& [address, expected] : refused) {
        // Written to the defaults instead of typed, which also proves that the field follows a
        // change made elsewhere. The check is compared right after the click, without waiting,
        // because the refusal has to come before anything asynchronous starts.
        UserDefaults::standard().setString(AIAssistantView::baseURLKey, QString::fromStdString(address));
        EXPECT_EQ(child<QLineEdit>(*view, "baseURL")->text().toStdString(), address);
        QTest::mouseClick(verify, Qt::LeftButton);
        EXPECT_EQ(view->check(), Check::failed(expected)) << address;
        EXPECT_EQ(status->text(), expected);
    }
    // Runs the event loop for a moment so that a stray request would have time to arrive before
    // the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(service.requests().size(), sent);

    // A pasted key with a line break inside is not stored, and the older key is not tested in its place.
    key->setText("sk-new\n-456");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(view->check(), Check::failed("API Key 含有换行或其他控制字符，请重新粘贴"));
    EXPECT_EQ(key->text(), "sk-new\n-456");
    EXPECT_EQ(nlohmann::json::parse(readFile(CredentialStore::defaultURL())),
              (nlohmann::json{{"openai-compatible", "sk-live-123"}}));
    QTest::qWait(100);
    EXPECT_EQ(service.requests().size(), sent);
}

TEST_F(AIPaneTest, AHostileModelNameStaysInItsPlaceOnTheStatusLine) {
    ChatService service;
    setConnection("openai", QString::fromStdString(service.loopback.url("/v1")), "gpt-test");
    // Puts the key straight into the store, so the check can run without going through the field
    // and its automatic check.
    CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()).write("sk-shot");
    // U+202E forces right-to-left order until it is ended, and here nothing ends it. Left in the
    // status line, it would reverse the duration that follows the name.
    const std::string unclosed = "gpt-\u202Eunclosed";
    // Grows by 13 characters a turn until it reaches at least 5000, which takes 385 copies and
    // gives 5005 characters.
    std::string huge;
    while (huge.size() < 5000) huge += "gpt-enormous-";
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        for (const auto& [name, shot] : {std::pair{unclosed, "unclosed"}, std::pair{huge, "long"}}) {
            // The extra pair of braces around the message makes choices an array with one object
            // in it; with one pair fewer it would become an object.
            service.answer(200, nlohmann::json{{"model", name}, {"choices", {{{"message", {{"content", "OK"}}}}}}}.dump());
            auto view = shownPane();
            view->verify();
            WAIT_EQ(view->check().kind, Check::Kind::passed);
            auto* status = child<QLabel>(*view, "connectionStatus");
            const QString shown = status->text();
            EXPECT_FALSE(shown.contains(QChar(0x202E))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("可用 · \u2068"))) << shown.toStdString();
            // The closing isolate and the duration must survive shortening, so the cut has to fall
            // inside the name and not at the end of the line.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2069 · ") + QLocale().toString(view->check().verification.seconds, 'f', 1) +
                                       QStringLiteral(" 秒")))
                << shown.toStdString();
            // Cut in the middle with an ellipsis, never clipped.
            EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), 360);
            // The ellipsis has to appear for the long name and to be missing for the short one,
            // which fits into the 360 pixels uncut.
            EXPECT_EQ(shown.contains(u'…'), name == huge) << shown.toStdString();
            saveScreenshot(section(*view, "model")->grab().toImage(), std::string("ai-status-") + shot + "-" +
                                                      (appearance == Theme::Appearance::light ? "light" : "dark"));
        }
    }
}

TEST_F(AIPaneTest, AReplyThatEchoesTheKeyShowsItRedacted) {
    ChatService service;
    setConnection("openai", QString::fromStdString(service.loopback.url("/v1")), "gpt-test");
    CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()).write("sk-live-123456");
    service.answer(400, R"({"error":"bad field","request":{"headers":{"Authorization":"Bearer sk-live-123456"}}})");
    auto view = shownPane();
    view->verify();
    WAIT_EQ(view->check().kind, Check::Kind::failed);
    // Both places are searched: the label may be shortened and so hide a leak that the check's
    // full text still holds. Looking for the prefix also catches a key that was cut off partway.
    const QString shown = child<QLabel>(*view, "connectionStatus")->text() + view->check().text;
    EXPECT_FALSE(shown.contains("sk-live")) << shown.toStdString();
    EXPECT_TRUE(view->check().text.contains("Bearer [已脱敏]")) << view->check().text.toStdString();
}

TEST_F(AIPaneTest, ProviderPickerShowsTheServiceRowsOnlyForOpenAI) {
    struct Case {
        QString provider;
        int pickerIndex;
        bool serviceRows;
    };
    // The service sits at index 0 when it is the stored choice, because the on-device entry isn't
    // listed then. An empty or differently cased value matches no entry, so nothing is selected
    // (-1) and the service rows stay away.
    const std::vector<Case> cases{{"apple", 0, false}, {"", -1, false}, {"OpenAI", -1, false}, {"openai", 0, true}};
    for (const auto& [provider, pickerIndex, serviceRows] : cases) {
        UserDefaults::standard().setString(AIAssistantView::providerKey, provider);
        auto view = shownPane();
        const auto* picker = child<QComboBox>(*view, "provider");
        EXPECT_EQ(picker->currentIndex(), pickerIndex) << provider.toStdString();
        EXPECT_EQ(child<QLineEdit>(*view, "baseURL") != nullptr, serviceRows) << provider.toStdString();
        EXPECT_EQ(child<QPlainTextEdit>(*view, "extraJSON") != nullptr, serviceRows) << provider.toStdString();
        // Without the service rows the status line belongs to the on-device model, whose
        // availability arrives later, so the label is polled.
        if (!serviceRows) {
            // The on-device model's availability, once it is known.
            WAIT_EQ(child<QLabel>(*view, "connectionStatus")->text(), QString("这台电脑没有端侧模型"));
        }
    }

    // Choosing the service stores it and shows its rows in place.
    UserDefaults::standard().setString(AIAssistantView::providerKey, "apple");
    auto view = shownPane();
    auto* picker = child<QComboBox>(*view, "provider");
    // Qt emits activated for a choice by the user, not for setCurrentIndex(), so the signal is
    // sent by hand. With the on-device model stored, that model is entry 0 and the service entry
    // 1. The choice is stored at once, while the new rows are waited for.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(AIAssistantView::providerID(), "openai");
    WAIT_TRUE(child<QLineEdit>(*view, "baseURL") != nullptr);
    EXPECT_EQ(child<QLineEdit>(*view, "baseURL")->text(), "https://api.openai.com/v1");
    EXPECT_EQ(child<QLabel>(*view, "connectionStatus")->text(), "尚未配置 API Key");
}

// A provider nobody chose is this platform's default, not a choice: showing
// the pane stores and announces nothing; picking one stores it.
TEST_F(AIPaneTest, ShowingThePaneWithoutAChosenProviderWritesNothing) {
    // The keys are removed from the underlying store because writing an empty string would count
    // as a stored value that matches no provider. sync() writes the removal out before a pane
    // reads the values.
    QSettings stored(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings"));
    for (const QString& key : {AIAssistantView::providerKey, AIAssistantView::baseURLKey, AIAssistantView::modelKey,
                               AIAssistantView::extraJSONKey})
        stored.remove(key);
    stored.sync();
    {
        // The observer has to exist before the pane, or an announcement made while the pane is
        // being built would be missed. The scope ends both, so the second half starts with a fresh
        // pane.
        NotificationObserver observer;
        auto view = shownPane();
        settle();
        QTest::qWait(50);
        EXPECT_FALSE(std::filesystem::exists(featuresFile()));
        EXPECT_TRUE(observer.names().empty());
    }

    auto view = shownPane();
    auto* picker = child<QComboBox>(*view, "provider");
    ASSERT_TRUE(picker);
    // Looked up by its data, because the index depends on which entries are offered. The service
    // is already the current entry here, but picking it still counts as a choice and is stored.
    emit picker->activated(picker->findData(AIAssistantView::openAIID));
    EXPECT_EQ(features().aiProvider, "openai");
}

// This computer has no on-device model: with no stored choice the service is
// the provider and the only one offered; a stored on-device choice is kept and shown.
TEST_F(AIPaneTest, WithoutAnOnDeviceModelTheServiceIsTheDefaultProvider) {
    // The temporary settings object is destroyed at the end of the statement, which writes the
    // removal out.
    QSettings(QStringLiteral("app.brelt"), QStringLiteral("TOVI Settings")).remove(AIAssistantView::providerKey);
    EXPECT_EQ(AIAssistantView::providerID(), "openai");
    auto view = shownPane();
    const auto* picker = child<QComboBox>(*view, "provider");
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), "OpenAI 兼容接口（自备 Key）");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_NE(child<QLineEdit>(*view, "baseURL"), nullptr);
    EXPECT_TRUE(visibleTexts(view.get()).contains("用一句话修改配置、从文章里挑出新词。可选功能，使用你自备的 OpenAI 兼容接口。"));

    UserDefaults::standard().setString(AIAssistantView::providerKey, "apple");
    // The assignment destroys the old pane together with its combo box, so the picker has to be
    // fetched again. The stored on-device choice brings back a second entry, placed first and
    // labelled as absent on this computer.
    view = shownPane();
    picker = child<QComboBox>(*view, "provider");
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "本机端侧模型（这台电脑没有）");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(AIAssistantView::providerID(), "apple");
}

// A keyring key that the start refused is reported by the first pane shown, once.
TEST_F(AIPaneTest, AKeyringKeyRefusedAtStartIsReportedOnce) {
    setConnection("openai", "https://api.example.com/v1");
    // Has to be called before a pane is shown. The first pane uses up the message, so the second
    // falls back to the usual text about a missing key even while the first is still open.
    AIAssistantView::reportKeychainRefusal(std::string(CredentialStore::unusableKeychainKeyDescription));
    const auto first = shownPane();
    // The text as shown, wrapped to the status line's width.
    const auto unwrapped = [](QString text) { return text.removeIf([](QChar c) { return c.isSpace(); }); };
    // White space is removed from both sides, so line breaks added by wrapping don't count. The
    // expected text is built from pointer and length and doesn't rely on a terminating null.
    EXPECT_EQ(unwrapped(child<QLabel>(*first, "connectionStatus")->text()),
              unwrapped(QString::fromUtf8(CredentialStore::unusableKeychainKeyDescription.data(),
                                          static_cast<qsizetype>(CredentialStore::unusableKeychainKeyDescription.size()))));
    const auto second = shownPane();
    EXPECT_EQ(child<QLabel>(*second, "connectionStatus")->text(), "尚未配置 API Key");
}

TEST_F(AIPaneTest, ExtraFieldsEditorAndPresets) {
    setConnection("openai", "https://api.example.com/v1");
    auto view = shownPane();
    auto* editor = child<QPlainTextEdit>(*view, "extraJSON");
    auto* status = child<QLabel>(*view, "extraJSONStatus");
    EXPECT_EQ(editor->placeholderText(), R"({"thinking": {"type": "disabled"}})");
    EXPECT_FALSE(status->isVisibleTo(view.get()));

    // Each edit is stored at once, even when it is not a valid object; the status line says that
    // such text will not be sent.
    editor->setPlainText("[1]");
    EXPECT_EQ(AIAssistantView::extraJSON(), "[1]");
    EXPECT_EQ(status->text(), "不是合法的 JSON 对象，不会被发送");
    EXPECT_TRUE(status->isVisibleTo(view.get()));

    // The editor must be emptied first: a preset leaves text that isn't a JSON object unchanged,
    // so the click below would have no effect on [1].
    editor->setPlainText("");
    QPushButton* qwen = nullptr;
    for (auto* button : view->findChildren<QPushButton*>())
        if (button->text() == "Qwen") qwen = button;
    ASSERT_TRUE(qwen);
    EXPECT_EQ(qwen->toolTip(), "通义 Qwen / vLLM 部署");
    QTest::mouseClick(qwen, Qt::LeftButton);
    EXPECT_EQ(editor->toPlainText(), "{\n  \"enable_thinking\": false\n}");
    // One click has to arrive in four places: the editor, the stored defaults, the status line and
    // the features record.
    EXPECT_EQ(AIAssistantView::extraJSON(), editor->toPlainText());
    EXPECT_EQ(status->text(), "JSON 有效，将合并 1 个字段");
    EXPECT_EQ(features().aiExtraJSON, editor->toPlainText().toStdString());
}

TEST_F(AIPaneTest, ConnectionValuesFollowIntoTheFeatureFlags) {
    {
        // The provider stored as chosen (here the on-device model) goes into the record once.
        NotificationObserver written;
        auto view = shownPane();
        EXPECT_EQ(features().aiProvider, "apple");
        // Its post, received here, can't reach the observer below, however late the bus delivers it.
        WAIT_EQ(written.names(std::chrono::milliseconds(20)).empty(), false);
    }
    {
        // Values the record holds already: showing the pane writes nothing.
        const std::string before = readFile(featuresFile());
        NotificationObserver observer;
        auto view = shownPane();
        QTest::qWait(50);
        EXPECT_EQ(readFile(featuresFile()), before);
        EXPECT_TRUE(observer.names().empty());
    }

    // The bus routes posts from different connections in no fixed order: the two posts before the
    // cases (the pane's first write and the permission) are received here, so that neither can reach
    // the observer of a case below.
    std::optional<NotificationObserver> settled{std::in_place};
    setConnection("openai", "https://one.example.com/v1", "gpt-a");
    auto view = shownPane();
    EXPECT_EQ(features().aiProvider, "openai");
    EXPECT_EQ(features().aiBaseURL, "https://one.example.com/v1");
    workspace.model().updateFeatures([](TOVIFeatures& features) { features.aiRemoteAllowed = true; });
    // Exactly two posts are expected. No pane is alive while setConnection() writes, so the new
    // connection reaches the record as a single post when the pane is shown; granting the
    // permission makes the second.
    WAIT_EQ(settled->names(std::chrono::milliseconds(20)).size(), 2u);
    settled.reset();

    struct Case {
        QString key;
        QString value;
        bool remoteAllowed;
    };
    // Each row changes one value and starts from the state the row before left. The permission
    // belongs to the host: a new path, model or set of extra fields keeps it, while moving from
    // one.example.com to two.example.com withdraws it. That row comes last because nothing in the
    // loop grants the permission again.
    const std::vector<Case> cases{
        {AIAssistantView::baseURLKey, "https://one.example.com/v2", true},
        {AIAssistantView::modelKey, "gpt-b", true},
        {AIAssistantView::extraJSONKey, "{}", true},
        {AIAssistantView::baseURLKey, "https://two.example.com/v2", false},
    };
    for (const auto& [key, value, remoteAllowed] : cases) {
        NotificationObserver observer;
        UserDefaults::standard().setString(key, value);
        // Read without waiting, because the open pane has to write the change while setString()
        // runs. The other fields are compared too, so that updating one can't lose another. The
        // post arrives later, and exactly one is allowed for each change.
        const TOVIFeatures stored = features();
        EXPECT_EQ(stored.aiRemoteAllowed, remoteAllowed) << value.toStdString();
        EXPECT_EQ(stored.aiBaseURL, AIAssistantView::baseURL().toStdString());
        EXPECT_EQ(stored.aiModel, AIAssistantView::modelName().toStdString());
        EXPECT_EQ(stored.aiExtraJSON, AIAssistantView::extraJSON().toStdString());
        WAIT_TRUE(!observer.names(std::chrono::milliseconds(20)).empty()) << value.toStdString();
        EXPECT_EQ(observer.names(), std::vector<std::string>{"app.brelt.tovi.features"}) << value.toStdString();
    }

    // Typing the old host back keeps the permission withdrawn.
    auto* field = child<QLineEdit>(*view, "baseURL");
    field->setText("https://one.example.com/v1");
    EXPECT_FALSE(features().aiRemoteAllowed);
}

TEST_F(AIPaneTest, SwitchRowsFollowTheFlagsAndTheProvider) {
    // The port is there to show that the sentence about sending text names the host alone:
    // api.example.com without :8443.
    setConnection("openai", "https://api.example.com:8443/v1", "gpt-x");
    auto view = shownPane();
    const QString polish = "AI 处理：翻译、润色、自定义";
    const QString remote = "允许把要处理的文字发送到自备接口";
    EXPECT_EQ(switches(*view, "aiActions"), QStringList{polish});

    QTest::mouseClick(switchNamed(*view, polish), Qt::LeftButton);
    EXPECT_TRUE(features().aiPolish);
    // The permission row appears once the actions are on. Rows may be rebuilt after a click, so
    // each click looks its switch up again.
    EXPECT_EQ(switches(*view, "aiActions"), (QStringList{polish, remote}));
    EXPECT_TRUE(visibleTexts(section(*view, "aiActions"))
                    .contains("执行动作时会把那段文字发送到 api.example.com（模型 gpt-x）。关闭后不发送任何文字，AI 动作也无法使用。"));
    QTest::mouseClick(switchNamed(*view, remote), Qt::LeftButton);
    EXPECT_TRUE(features().aiRemoteAllowed);

    // No host can be taken from this text, so the sentence shows it as it was entered instead of
    // leaving a gap.
    UserDefaults::standard().setString(AIAssistantView::baseURLKey, "not a url");
    EXPECT_TRUE(visibleTexts(section(*view, "aiActions"))
                    .contains("执行动作时会把那段文字发送到 not a url（模型 gpt-x）。关闭后不发送任何文字，AI 动作也无法使用。"));

    // The on-device model: the warning only once it is known to be unavailable.
    UserDefaults::standard().setString(AIAssistantView::providerKey, "apple");
    auto apple = shownPane();
    // These two lines avoid child(), which would run pending events and could let the availability
    // arrive before its absence is checked.
    EXPECT_FALSE(apple->availability().has_value());
    EXPECT_EQ(apple->findChild<QWidget*>("onDeviceWarning"), nullptr);
    WAIT_TRUE(apple->availability().has_value());
    EXPECT_EQ(switches(*apple, "aiActions"), QStringList{polish});
    EXPECT_TRUE(visibleTexts(section(*apple, "aiActions"))
                    .contains("端侧模型当前不可用，按 Ctrl+Alt+P 会提示原因；可改用自备接口。"));

    // This spelling matches no provider, so neither the on-device warning nor the permission
    // switch for the service belongs on the pane. The warning may be deleted or just hidden; both
    // are accepted.
    UserDefaults::standard().setString(AIAssistantView::providerKey, "OpenAI");
    WAIT_TRUE(!apple->findChild<QWidget*>("onDeviceWarning") ||
                !apple->findChild<QWidget*>("onDeviceWarning")->isVisibleTo(apple.get()));
    EXPECT_EQ(switches(*apple, "aiActions"), QStringList{polish});

    // Turning the actions off keeps the permission as stored.
    QTest::mouseClick(switchNamed(*apple, polish), Qt::LeftButton);
    EXPECT_FALSE(features().aiPolish);
    EXPECT_EQ(switches(*apple, "aiActions"), QStringList{polish});
}

TEST_F(AIPaneTest, DraftLayerAndItsDelay) {
    auto view = shownPane();
    EXPECT_EQ(child<QComboBox>(*view, "draftAutoCommit"), nullptr);
    QTest::mouseClick(switchNamed(*view, "输入图层"), Qt::LeftButton);
    EXPECT_TRUE(features().draftLayer);
    // The delay row doesn't exist until the layer is switched on, so its picker can be fetched
    // only after the click.
    auto* picker = child<QComboBox>(*view, "draftAutoCommit");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "不自动上屏");
    const QStringList options{picker->itemText(0), picker->itemText(1), picker->itemText(2)};
    EXPECT_EQ(options, (QStringList{"不自动上屏", "3 秒后", "5 秒后"}));
    // The signal carries the position, but the record holds the seconds: entry 2 is the
    // five-second option, so 5 is stored.
    emit picker->activated(2);
    EXPECT_EQ(features().draftAutoCommit, 5);

    // A delay that isn't offered selects nothing, so the picker doesn't pass off another value as
    // the stored one. The change comes through the model, and the open pane has to follow it.
    workspace.model().updateFeatures([](TOVIFeatures& features) { features.draftAutoCommit = 7; });
    EXPECT_EQ(child<QComboBox>(*view, "draftAutoCommit")->currentIndex(), -1);
}

TEST_F(AIPaneTest, Screenshots) {
    ChatService service;
    for (const auto appearance : {Theme::Appearance::light, Theme::Appearance::dark}) {
        ForcedAppearance forced(appearance);
        const std::string suffix = appearance == Theme::Appearance::light ? "light" : "dark";
        // Turns on the flags that further rows depend on, so those rows appear in the images too.
        workspace.model().updateFeatures([](TOVIFeatures& features) {
            features.aiPolish = true;
            features.draftLayer = true;
            features.draftAutoCommit = 3;
        });

        setConnection("apple", "https://api.openai.com/v1");
        auto apple = shownPane();
        // The on-device warning appears after the availability is known; grabbing the pane earlier
        // would leave it out of the image.
        WAIT_TRUE(apple->availability().has_value());
        settle();
        saveScreenshot(apple->grab().toImage(), "ai-apple-" + suffix);

        setConnection("openai", QString::fromStdString(service.loopback.url("/v1")), "gpt-test",
                      "{\n  \"enable_thinking\": false\n}");
        auto openAI = shownPane();
        service.answer(400, "The model <b>gpt-test</b> does not accept the field enable_thinking; remove it from the "
                            "request body or choose another model that supports it.");
        // The pane is already built when the key is written, so verify() has to find it in the
        // store when it is called.
        CredentialStore(AIAssistantView::keyAccount, CredentialStore::defaultURL()).write("sk-shot");
        openAI->verify();
        WAIT_EQ(openAI->check().kind, Check::Kind::failed);
        settle();
        // A long failure takes two lines, the rest elided.
        const QString shown = child<QLabel>(*openAI, "connectionStatus")->text();
        EXPECT_EQ(shown.count(u'\n'), 1) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        saveScreenshot(openAI->grab().toImage(), "ai-openai-" + suffix);
    }
}

} // namespace
} // namespace tovi::test
