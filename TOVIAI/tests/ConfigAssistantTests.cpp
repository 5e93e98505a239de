/*
 * Checks how ConfigAssistant describes the settings catalogue to a model and turns the model's
 * reply into proposals and refused lines. Most tests pass reply text straight to parse with a null
 * provider, because parsing needs only the catalogue and a lookup of current values. The
 * cancellation test and the last test also go through propose, with a loopback service playing the
 * model. The fixture catalogue and the table of current values feed several tests at once, so a
 * change to either alters expected digests, proposals and messages together.
 */
#include "TOVIAI/AIError.h"
#include "TOVIAI/ConfigAssistant.h"
#include "TOVIAI/tests/ChatService.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace tovi;
using Kind = SettingCatalog::Kind;

namespace {

// Every setting gets the same group, file and keypath, so tests tell settings apart only by id,
// title and kind. Bounds and options stay at their defaults, which for a number means that no
// range applies.
SettingCatalog::Setting setting(std::string id, Kind kind, std::string title) {
    SettingCatalog::Setting made;
    made.id = std::move(id);
    made.group = "general";
    made.title = std::move(title);
    made.file = "default";
    made.keypath = "a/b";
    made.type = kind;
    return made;
}

// The bounds are doubles for Int settings too, which lets a test give an integer a maximum of
// 10.5.
SettingCatalog::Setting bounded(std::string id, Kind kind, std::string title, double min, double max) {
    auto made = setting(std::move(id), kind, std::move(title));
    made.min = min;
    made.max = max;
    return made;
}

// Each option pairs a value with a label. The value may be text, a number or a list, and a list
// has no text form, which matters for both the digest and the matching of values.
SettingCatalog::Setting withOptions(std::string id, std::string title, std::vector<SettingCatalog::Option> options) {
    auto made = setting(std::move(id), Kind::Enum, std::move(title));
    made.options = std::move(options);
    return made;
}

// The order counts, because the digest test expects its lines in this sequence. The custom setting
// is here to show that it is treated as absent although the catalogue holds it, and the enum
// without options to show that no value can satisfy it.
SettingCatalog fixtureCatalog() {
    return SettingCatalog(1, {},
                          {
                              bounded("menu.page_size", Kind::Int, "候选数", 1, 10),
                              setting("custom.thing", Kind::Custom, "自定义"),
                              setting("switches.ascii", Kind::Bool, "英文模式"),
                              withOptions("style.scheme", "配色",
                                          {{"aqua", "水色"}, {2, "二"}, {ConfigValue::List{1}, "列表"}}),
                              withOptions("empty.choice", "空选项", {}),
                              bounded("style.font_point", Kind::Double, "字号", 10, 30.5),
                              setting("style.back_color", Kind::Color, "背景色"),
                          });
}

// The count is of copies, not of bytes: one copy of "字" takes three bytes in UTF-8.
std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// The ids left out matter as much as those listed: switches.ascii and style.back_color have no
// current value, so their digest lines end without one. The list under empty.choice has no text
// form and is left out of the digest as well.
const std::map<std::string, ConfigValue> currentValues{
    {"menu.page_size", 5}, {"style.scheme", "aqua"}, {"style.font_point", 14.0}, {"empty.choice", ConfigValue::List{}}};

// This is the lookup handed to parse, propose and catalogDigest. An id without an entry gives
// nullopt, which means "not known" and is different from an empty value.
std::optional<ConfigValue> currentValue(const SettingCatalog::Setting& setting) {
    const auto found = currentValues.find(setting.id);
    if (found == currentValues.end()) return std::nullopt;
    return found->second;
}

// The system message is compared with this text as a whole, so any change to the prompt's wording,
// punctuation or line breaks has to be made here too.
const std::string instructions =
    "你是 TOVI 输入法的配置助手。用户用自然语言描述想要的输入法行为，你只能从给定的设置目录中挑选设置项并给出新值。\n严格只输出一个 "
    "JSON 对象，不要输出其他文字：\n{\"changes\":[{\"id\":\"<设置 id>\",\"value\":<新值>}],\"explanation\":\"<"
    "一句中文说明>\"}\n规则：id 必须来自目录；bool 用 true/false；int/double 用数字并遵守 min/max；enum "
    "只能用给出的取值；\ncolor 用 \"0xAARRGGBB\" 字符串；无法满足的需求写进 explanation，不要编造 id。";

} // namespace

// A value outside the rules is refused, never moved to the nearest allowed one: 10.4 for a maximum
// of 10 gives nullopt, not 10. Accepted values come back in the setting's own kind, so the text
// "7" becomes the integer 7.
TEST(ConfigAssistant, ValidatesEachKindWithoutClamping) {
    const auto pageSize = bounded("n", Kind::Int, "候选数", 1, 10);
    // A fractional maximum shows that the range is checked again after rounding: 10.5 is within
    // the bounds but rounds to 11 and is refused, while 10.49 rounds to 10 and passes.
    const auto wide = bounded("n", Kind::Int, "宽", 1, 10.5);
    // Without bounds, only the range of the 64-bit integer is left. The literal
    // 9223372036854775807.0 becomes 2^63 as a double, one more than the largest integer, so it
    // must be refused before any conversion. Halves round away from zero: -2.5 gives -3.
    const auto unbounded = setting("n", Kind::Int, "无界");
    const auto fontPoint = bounded("d", Kind::Double, "字号", 0.5, 30);
    const auto flag = setting("b", Kind::Bool, "开关");
    const auto color = setting("c", Kind::Color, "颜色");
    const auto text = setting("s", Kind::String, "文字");
    const auto font = setting("f", Kind::Font, "字体");
    const auto scheme = withOptions("e", "配色", {{"aqua", "水色"}, {2, "二"}, {ConfigValue::List{1}, "列表"}});
    const auto noOptions = setting("e", Kind::Enum, "无选项");
    const auto list = setting("l", Kind::StringList, "列表");
    const auto hotkeys = setting("h", Kind::HotkeyList, "按键");
    const auto custom = setting("x", Kind::Custom, "自定义");

    struct Case {
        // A reference, so the settings declared above must outlive the table of cases.
        const SettingCatalog::Setting& setting;
        ConfigValue value;
        std::optional<ConfigValue> expected;
    };
    // An expected nullopt stands for a refusal. Text length is counted in characters as a reader
    // sees them: 119 copies of "e" with a combining accent pass although they hold 238 code
    // points, while 120 plain characters are refused. Enum values are matched by text form and
    // replaced by the option's own value, so "2" gives the integer 2, yet the double 2.0 matches
    // nothing.
    const Case cases[] = {
        {pageSize, 9.6, ConfigValue(10)},
        {pageSize, 1.4, ConfigValue(1)},
        {pageSize, 10.4, std::nullopt},  // bounds before rounding
        {pageSize, 0.5, std::nullopt},
        {pageSize, "7", ConfigValue(7)},
        {pageSize, "+7", ConfigValue(7)},
        {pageSize, " 7", std::nullopt},
        {pageSize, "7 ", std::nullopt},
        {pageSize, "7x", std::nullopt},
        {pageSize, "", std::nullopt},
        {pageSize, true, std::nullopt},
        {pageSize, ConfigValue(), std::nullopt},
        {wide, 10.5, std::nullopt},  // rounds to 11
        {wide, 10.49, ConfigValue(10)},
        {unbounded, -2.5, ConfigValue(-3)},
        {unbounded, 1e300, std::nullopt},
        {unbounded, 9223372036854775807.0, std::nullopt},
        {unbounded, "nan", std::nullopt},
        {unbounded, "inf", std::nullopt},
        {fontPoint, 1, ConfigValue(1.0)},
        {fontPoint, "2.5", ConfigValue(2.5)},
        {fontPoint, 30.01, std::nullopt},
        {flag, "TRUE", ConfigValue(true)},
        {flag, "False", ConfigValue(false)},
        {flag, false, ConfigValue(false)},
        {flag, 1, std::nullopt},
        {flag, "yes", std::nullopt},
        {color, "0xFF00aa", ConfigValue("0xFF00aa")},
        {color, "0xff00AA80", ConfigValue("0xff00AA80")},
        {color, "FF00AA", std::nullopt},
        {color, "0xFF00AA8", std::nullopt},
        {color, "0xFF00AA\n", std::nullopt},
        {color, 16711850, std::nullopt},
        {text, "", std::nullopt},
        {text, repeated("字", 120), std::nullopt},
        {text, repeated("字", 119), ConfigValue(repeated("字", 119))},
        {text, repeated("e\u0301", 119), ConfigValue(repeated("e\u0301", 119))},
        {text, 5, ConfigValue("5")},
        {text, ConfigValue::List{"a"}, std::nullopt},
        {font, "PingFang SC", ConfigValue("PingFang SC")},
        {scheme, "2", ConfigValue(2)},
        {scheme, 2.0, std::nullopt},
        {scheme, "aqua", ConfigValue("aqua")},
        {scheme, ConfigValue::List{9}, ConfigValue(ConfigValue::List{1})},  // neither has a text form
        {scheme, "teal", std::nullopt},
        {noOptions, "2", std::nullopt},
        {list, ConfigValue::List{"a", 1, true}, ConfigValue(ConfigValue::List{"a", "1", "true"})},
        {hotkeys, ConfigValue::List{}, std::nullopt},  // would take the shortcut away
        {hotkeys, ConfigValue::List{"Control+grave"}, ConfigValue(ConfigValue::List{"Control+grave"})},
        {hotkeys, ConfigValue::List{"Control+grave\n"}, std::nullopt},
        {list, ConfigValue::List{}, ConfigValue(ConfigValue::List{})},
        {list, ConfigValue::List{"a", "b\u202E"}, std::nullopt},
        // Text the settings store would refuse: line breaks, other controls, bidirectional controls.
        {text, "两行\n文字", std::nullopt},
        {text, "a\tb", std::nullopt},
        {text, ConfigValue(std::string("a\0b", 3)), std::nullopt},
        {text, "abc\u202E", std::nullopt},
        {text, "\u2067abc", std::nullopt},
        {font, "PingFang SC\r", std::nullopt},
        {list, ConfigValue::List{"a", ConfigValue::List{}}, std::nullopt},
        {list, "a", std::nullopt},
        {custom, "anything", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = ConfigAssistant::validate(c.value, c.setting);
        EXPECT_EQ(result, c.expected) << c.setting.title << " " << c.value.toJSON().dump();
        // The kind is compared separately, so that a number of the right size but the wrong type
        // cannot pass: 1 for a Double setting must come back as the double 1.0. Both sides need a
        // value before they are dereferenced.
        if (result && c.expected) {
            EXPECT_EQ(result->kind(), c.expected->kind()) << c.setting.title;
        }
    }
}

// Refused lines repeat text chosen by the model. A line break or a bidirectional control in it
// could break up or reorder what the user sees, so such characters are written out as codes.
TEST(ConfigAssistant, RefusedLinesShowControlCharactersAsCodes) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    const nlohmann::json reply = {{"changes",
                                   {{{"id", "no.such\u202Eid"}, {"value", 1}},
                                    {{"id", "style.scheme"}, {"value", "aqua\n\u2066"}},
                                    {{"id", "menu.page_size"}, {"value", 3}},
                                    {{"id", "menu.page_size"}, {"value", 4}}}}};
    // An unknown id is shown as the model wrote it, a bad value under the setting's title, and a
    // conflict between repeats under the setting's id.
    EXPECT_EQ(assistant.parse(reply.dump(), currentValue).rejected,
              (std::vector<std::string>{"no.such\\u{202E}id：目录中没有这个设置", "配色：取值 aqua\\n\\u{2066} 不合法",
                                        "menu.page_size：同一设置存在不同取值的重复提案，已全部拒绝"}));
}

// One successful proposal comes first, which proves that the later exceptions stem from the
// cancellation and not from the setup.
TEST(ConfigAssistant, ACancelledRequestStopsWhileItsReplyIsRead) {
    test::TempDir dir;
    test::ChatService service;
    service.answerContent(R"({"changes":[{"id":"menu.page_size","value":7}]})");
    auto provider = std::const_pointer_cast<OpenAICompatibleProvider>(service.provider(CredentialStore("a", dir / "k.json")));
    provider->cancellation = std::make_shared<Cancellation>();
    const ConfigAssistant assistant(provider, fixtureCatalog());
    EXPECT_EQ(assistant.propose("候选 7 个", currentValue).proposals.size(), 1u);
    // A cancellation is not reset by use, so both calls below meet it. The text given to parse is
    // a valid reply, which shows that parse itself looks at the provider's cancellation, even when
    // no request is made.
    provider->cancellation->cancel();
    EXPECT_THROW(assistant.parse(R"({"changes":[]})", currentValue), Cancelled);
    EXPECT_THROW(assistant.propose("候选 7 个", currentValue), Cancelled);
}

// Bounds are printed as doubles even for an Int setting ("min 1.0"), while the current value keeps
// its own kind ("5", "14.0"). The option that is a list is left out of "aqua/2", an enum without
// options still gets its empty label, and the last line has no line break after it.
TEST(ConfigAssistant, DigestListsEveryCatalogueSettingButCustomOnes) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    EXPECT_EQ(assistant.catalogDigest(currentValue),
              "menu.page_size | int | 候选数 | min 1.0 | max 10.0 | 当前 5\n"
              "switches.ascii | bool | 英文模式\n"
              "style.scheme | enum | 配色 | 取值: aqua/2 | 当前 aqua\n"
              "empty.choice | enum | 空选项 | 取值: \n"
              "style.font_point | double | 字号 | min 10.0 | max 30.5 | 当前 14.0\n"
              "style.back_color | color | 背景色");
}

// The object sits in a fenced block between prose, with a member nobody asked for. Each change is
// judged on its own, so bad ones end up in the refused lines without costing the good ones.
TEST(ConfigAssistant, ParseTrustsNothingInTheReply) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    const auto result = assistant.parse(R"(好的：
```json
{"changes":[
  {"id":"nope","value":1},
  {"id":"menu.page_size","value":3},
  {"id":"switches.ascii","value":"TRUE"},
  {"id":"style.scheme","value":"2"},
  {"id":"menu.page_size","value":4},
  {"id":"custom.thing","value":"x"},
  {"id":"style.font_point","value":99},
  {"id":"style.back_color","value":[1]},
  {"id":"style.font_point","value":99},
  {"id":"style.scheme","value":"2"},
  {"id":"empty.choice","value":[]}
],"explanation":"按需调整","extra":1}
```)",
                                        currentValue);
    EXPECT_EQ(result.explanation, "按需调整");
    // Only two of eleven changes survive. The two equal ones for style.scheme merge into one
    // proposal, while 3 and 4 for menu.page_size contradict each other and both fall. The
    // assertion stops the test here if the count differs, because the lines below index the list.
    ASSERT_EQ(result.proposals.size(), 2u);
    EXPECT_EQ(result.proposals[0].id(), "switches.ascii");
    // The lookup has no entry for this setting, so the proposal says that the old value is unknown
    // instead of assuming false.
    EXPECT_EQ(result.proposals[0].current, std::nullopt);
    EXPECT_EQ(result.proposals[0].proposed, ConfigValue(true));
    EXPECT_EQ(result.proposals[1].id(), "style.scheme");
    EXPECT_EQ(result.proposals[1].current, ConfigValue("aqua"));
    EXPECT_EQ(result.proposals[1].proposed, ConfigValue(2));
    // Lines follow the first appearance of each setting: the page size conflict stands second
    // although its other half comes later. The repeated 99 gives a single line. A custom setting
    // gets the same message as an unknown id, and a value without a text form is shown as "?".
    EXPECT_EQ(result.rejected, (std::vector<std::string>{
                                   "nope：目录中没有这个设置",
                                   "menu.page_size：同一设置存在不同取值的重复提案，已全部拒绝",
                                   "custom.thing：目录中没有这个设置",
                                   "字号：取值 99 不合法",
                                   "背景色：取值 ? 不合法",
                                   "空选项：取值 ? 不合法",
                               }));
}

// When rounding changes the number, the proposal keeps the original as text beside the rounded
// value: 9.5 is proposed as 10 with "9.5" given. For 7.0 the number stays the same, so nothing is
// recorded.
TEST(ConfigAssistant, AProposalRoundedToAnIntegerKeepsTheValueTheModelGave) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    // The value is raw JSON spliced into the reply, so a quoted entry reaches parse as a string
    // and an unquoted one as a number.
    struct Case { std::string value; ConfigValue proposed; std::optional<std::string> given; };
    const Case cases[] = {
        {"9.5", ConfigValue(10), "9.5"}, {R"("9.6")", ConfigValue(10), "9.6"}, {"7.0", ConfigValue(7), std::nullopt},
        {R"("7")", ConfigValue(7), std::nullopt}, {"7", ConfigValue(7), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result =
            assistant.parse(R"({"changes":[{"id":"menu.page_size","value":)" + c.value + "}]}", currentValue);
        ASSERT_EQ(result.proposals.size(), 1u) << c.value;
        EXPECT_EQ(result.proposals[0].proposed, c.proposed) << c.value;
        EXPECT_EQ(result.proposals[0].given, c.given) << c.value;
    }
    // Only a change of the number counts; a double setting takes it as it is.
    const auto font = assistant.parse(R"({"changes":[{"id":"style.font_point","value":"12.5"}]})", currentValue);
    ASSERT_EQ(font.proposals.size(), 1u);
    EXPECT_EQ(font.proposals[0].given, std::nullopt);
}

// Repeats are compared before anything is refused: 3 and 3 agree and make one proposal, unlike 3
// and 4 in the test above.
TEST(ConfigAssistant, RepeatsOfOneValueCountOnceAndCurrentValuesAreDropped) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    const auto same = assistant.parse(
        R"({"changes":[{"id":"menu.page_size","value":3},{"id":"menu.page_size","value":3}]})", currentValue);
    ASSERT_EQ(same.proposals.size(), 1u);
    EXPECT_EQ(same.proposals[0].current, ConfigValue(5));
    EXPECT_EQ(same.proposals[0].proposed, ConfigValue(3));
    EXPECT_TRUE(same.rejected.empty());

    // The comparison with the current value comes after validation. The text "5" first becomes the
    // integer 5, which equals the current one, so the change vanishes without a proposal or a
    // refused line.
    const auto unchanged = assistant.parse(R"({"changes":[{"id":"menu.page_size","value":"5"}]})", currentValue);
    EXPECT_EQ(unchanged, ConfigAssistant::Result{});

    // Missing, null and empty "changes" all mean that nothing is to be changed. This is a proper
    // answer, by which the model can explain why it cannot help.
    for (const char* reply : {R"({"explanation":"做不到"})", R"({"changes":null,"explanation":"做不到"})",
                              R"({"changes":[],"explanation":"做不到"})"}) {
        const auto onlyExplanation = assistant.parse(reply, currentValue);
        EXPECT_EQ(onlyExplanation, (ConfigAssistant::Result{{}, "做不到", {}})) << reply;
    }
}

// Values are read without building what no setting takes: a list holding a
// list or an object, a list of more than a thousand items, or an object, is
// refused whole, never read as its scalars.
TEST(ConfigAssistant, AValueHoldingListsOrObjectsIsRefusedWhole) {
    // The shared fixture has no list setting, so this test builds its own catalogue. Three
    // different ids keep the refusals apart, since repeats of one id would be merged or reported
    // as a conflict.
    const ConfigAssistant assistant(nullptr, SettingCatalog(1, {},
                                                            {
                                                                setting("menu.words", Kind::StringList, "词表"),
                                                                setting("menu.keys", Kind::StringList, "按键"),
                                                                bounded("menu.page_size", Kind::Int, "候选数", 1, 10),
                                                            }));
    // With no current values, no proposal can be dropped for being unchanged.
    const auto none = [](const SettingCatalog::Setting&) -> std::optional<ConfigValue> { return std::nullopt; };
    const auto result = assistant.parse(R"({"changes":[
        {"id":"menu.words","value":["a",["b"],"c"]},
        {"id":"menu.keys","value":["a",{"b":1}]},
        {"id":"menu.page_size","value":{"n":3}}
    ]})",
                                        none);
    EXPECT_TRUE(result.proposals.empty());
    EXPECT_EQ(result.rejected,
              (std::vector<std::string>{"词表：取值 ? 不合法", "按键：取值 ? 不合法", "候选数：取值 ? 不合法"}));

    // Builds a JSON array of that many "a" items. The first item is written before the loop, so
    // the length must be at least 1.
    const auto list = [](size_t length) {
        std::string text = R"("a")";
        for (size_t i = 1; i < length; ++i) text += R"(,"a")";
        return "[" + text + "]";
    };
    // The limit is inclusive: 1000 items are taken whole, and 1001 are refused, not cut down to
    // 1000.
    const auto lists = assistant.parse(R"({"changes":[{"id":"menu.words","value":)" + list(1000) +
                                           R"(},{"id":"menu.keys","value":)" + list(1001) + "}]}",
                                       none);
    ASSERT_EQ(lists.proposals.size(), 1u);
    EXPECT_EQ(lists.proposals[0].proposed, ConfigValue(ConfigValue::List(1000, ConfigValue("a"))));
    EXPECT_EQ(lists.rejected, std::vector<std::string>{"按键：取值 ? 不合法"});

    // Of members with one name, the last counts.
    const auto repeated = assistant.parse(
        R"({"changes":[{"id":"menu.page_size","value":3}],"explanation":"一","changes":[],"explanation":null})", none);
    // The later empty "changes" replaces the proposal of 3, and the later null replaces the
    // explanation, so the result equals a default one.
    EXPECT_EQ(repeated, ConfigAssistant::Result{});
}

// A wrong shape anywhere makes the whole reply unreadable and throws, in contrast to an unknown id
// or a bad value, which costs only that change.
TEST(ConfigAssistant, AReplyWithoutTheExpectedObjectIsUnreadable) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    const std::string prose = repeated("抱歉，我无法理解。", 20);  // 180 characters
    const std::string unreadable = "模型返回无法解析：";
    struct Case { std::string reply; std::string description; };
    // The message quotes at most 120 characters of the reply. Each character of the prose takes
    // three bytes, hence 120 * 3 = 360 bytes. The last case has balanced braces but is not valid
    // JSON, so finding an object in the text is not enough.
    const Case cases[] = {
        {prose, unreadable + prose.substr(0, 120 * 3)},
        {"[1, 2]", unreadable + "[1, 2]"},
        {R"({"changes":{"id":"a","value":1}})", unreadable + R"({"changes":{"id":"a","value":1}})"},
        {R"({"changes":[{"id":"a"}]})", unreadable + R"({"changes":[{"id":"a"}]})"},
        {R"({"changes":[{"value":1}]})", unreadable + R"({"changes":[{"value":1}]})"},
        {R"({"changes":[{"id":5,"value":1}]})", unreadable + R"({"changes":[{"id":5,"value":1}]})"},
        {R"({"changes":[1]})", unreadable + R"({"changes":[1]})"},
        {R"({"explanation":5})", unreadable + R"({"explanation":5})"},
        {R"({"changes":[} x)", unreadable + R"({"changes":[} x)"},
    };
    for (const Case& c : cases) {
        try {
            assistant.parse(c.reply, currentValue);
            // Reached only when parse returns. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "accepted " << c.reply;
        } catch (const AIError& error) {
            EXPECT_EQ(error.kind(), AIError::Kind::badResponse);
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST(ConfigAssistant, AReplyNestedPast64LevelsIsUnreadableHoweverDeep) {
    const ConfigAssistant assistant(nullptr, fixtureCatalog());
    // The reply's object, "changes" and the change take three levels.
    const auto withValueNested = [](size_t levels) {
        return R"({"changes":[{"id":"menu.page_size","value":)" + repeated("[", int(levels)) + repeated("]", int(levels)) +
               "}]}";
    };
    // 61 levels and the three around them make 64, the deepest reply that is still read. The value
    // is then refused as a nested list, which is an ordinary refused line and no exception.
    const auto atBound = assistant.parse(withValueNested(61), currentValue);
    EXPECT_EQ(atBound.rejected, std::vector<std::string>{"候选数：取值 ? 不合法"});
    // 62 is the first count past the bound, with 65 levels in all. 20,000 shows that a far deeper
    // reply ends in the same error.
    for (const size_t levels : {62, 20'000}) {
        const std::string reply = withValueNested(levels);
        try {
            assistant.parse(reply, currentValue);
            ADD_FAILURE() << levels << " levels accepted";
        } catch (const AIError& error) {
            // The reply is plain ASCII, so 120 bytes are 120 characters here.
            EXPECT_EQ(error, AIError::badResponse(reply.substr(0, 120))) << levels;
        }
    }
}

// Runs the whole path: propose builds both messages, the provider posts them to the loopback
// service, and the content of its answer goes through parse. The proposed 7 differs from the
// current 5, otherwise it would be dropped.
TEST(ConfigAssistant, ProposesThroughAWebProvider) {
    test::TempDir dir;
    test::ChatService service;
    service.answerContent(R"({"changes":[{"id":"menu.page_size","value":7}],"explanation":"每页 7 个候选"})");
    const ConfigAssistant assistant(service.provider(CredentialStore("a", dir / "keys.json")), fixtureCatalog());
    const auto result = assistant.propose("候选多一点", currentValue);
    ASSERT_EQ(result.proposals.size(), 1u);
    EXPECT_EQ(result.proposals[0].proposed, ConfigValue(7));
    EXPECT_EQ(result.explanation, "每页 7 个候选");

    const auto request = service.last();
    EXPECT_EQ(request.message("system"), instructions);
    // The digest is built with the same lookup that propose was given, so both show the same
    // current values. The user's own words come last, after the catalogue.
    EXPECT_EQ(request.message("user"), "设置目录：\n" + assistant.catalogDigest(currentValue) + "\n\n用户需求：候选多一点");
}
