/*
 * Checks the pages QuickMenu builds from given content, without sending a key. A MenuContent is
 * set up through designated initialisers, menu() turns it into a QuickMenu, and the resulting Page
 * is compared part by part: title, layout, items, empty message and board. A page carries its
 * entries either as items or as a board of titled categories. makePage builds the page for an id
 * straight from the content, while page() gives the one the menu currently shows. The tests share
 * no state, so each can change its content freely.
 */
#include "TOVICore/Features/QuickMenu.h"
#include "TOVICore/Features/Snippets.h"
#include "TOVICore/tests/QuickMenuContent.h"
#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;
using Item = QuickMenu::Item;
using Action = QuickMenu::Action;
using PageID = QuickMenu::PageID;
using Page = QuickMenu::Page;
using TextActionKind = QuickMenu::TextActionKind;
using Board = QuickMenu::Board;
using test::MenuContent;

namespace {

// Reduces categories to their titles in board order, so one comparison covers both which
// categories survive and where they stand.
std::vector<std::string> titles(const std::vector<QuickMenu::Symbols::Category>& categories) {
    std::vector<std::string> result;
    for (const auto& category : categories) result.push_back(category.title);
    return result;
}

} // namespace

// Later expectations rely on this numbering: entry n is called wordn and has a count of 100 - n,
// so word2 has 98. Without settings there are two phrases, three words and an action target.
TEST(QuickMenuPages, ContentKeepsPairsInOrder) {
    const auto content = MenuContent{}.make();
    EXPECT_EQ(content.phrases(), (std::vector<std::pair<std::string, std::string>>{{"phrase0", "code0"}, {"phrase1", "code1"}}));
    EXPECT_EQ(content.frequentWords(), (std::vector<std::pair<std::string, int>>{{"word0", 100}, {"word1", 99}, {"word2", 98}}));
    EXPECT_TRUE(content.hasActionTarget);
}

TEST(QuickMenuPages, RootWithAndWithoutActionTarget) {
    // Both menus below are compared with this one list, because the action target affects the
    // primary entry and the starting highlight but not the items. The fourth field is an explicit
    // selection key, which the settings entry alone sets, to 0.
    const std::vector<Item> items{
        {"常用语", "", "text.quote", std::nullopt, Action::open(PageID::phrases())},
        {"符号", "", "number", std::nullopt, Action::open(PageID::symbols())},
        {"高频词", "", "chart.bar.xaxis", std::nullopt, Action::open(PageID::frequentWords())},
        {"表情", "", "face.smiling", std::nullopt, Action::open(PageID::emojis())},
        {"设置", "", "gearshape", 0, Action::openSettings()},
    };
    // Held by value, since the menu is a temporary that is gone after this statement.
    const Page withTarget = MenuContent{}.menu().page();
    EXPECT_EQ(withTarget.id, PageID::root());
    EXPECT_EQ(withTarget.title, "TOVI");
    EXPECT_EQ(withTarget.layout, Page::Layout::grid);
    EXPECT_EQ(withTarget.items, items);
    EXPECT_EQ(withTarget.emptyMessage, "");
    EXPECT_EQ(withTarget.primary, (Item{"AI 处理", "", "sparkles", std::nullopt, Action::open(PageID::ai())}));
    // -1 stands for the primary entry; 0 and up are indexes into the items.
    EXPECT_EQ(withTarget.highlighted, -1);
    EXPECT_EQ(withTarget.board, std::nullopt);
    // Items without a key of their own count from 1, so index 3 answers to 4. Index 4 is the
    // settings entry and reports its explicit 0 instead of 5.
    const std::vector<int> keys{withTarget.selectionKey(0), withTarget.selectionKey(1), withTarget.selectionKey(2),
                                withTarget.selectionKey(3), withTarget.selectionKey(4)};
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 0}));

    const Page withoutTarget = MenuContent{.actionTarget = false}.menu().page();
    EXPECT_EQ(withoutTarget.items, items);
    EXPECT_EQ(withoutTarget.primary, std::nullopt);
    // With no primary entry to rest on, the highlight starts at the first item.
    EXPECT_EQ(withoutTarget.highlighted, 0);
}

TEST(QuickMenuPages, PhrasesBoardFromStoredSnippetsThenCustomPhrases) {
    test::TempDir dir;
    const TOVIPaths paths(dir.path());
    // Goes through a real save and load before reaching the menu. The three categories each meet a
    // different rule: padded and blank items, no items at all, and an empty name.
    Snippets{{
        {"6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "地址", {"  北京市海淀区  ", "   "}},
        {"7A1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "空", {}},
        {"8B1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "", {"你好"}},
    }}.save(paths);

    const Page page = MenuContent{.snippets = Snippets::load(paths).menuCategories()}.menu().makePage(PageID::phrases());
    EXPECT_EQ(page.title, "常用语");
    EXPECT_EQ(page.layout, Page::Layout::list);
    EXPECT_TRUE(page.items.empty());
    EXPECT_EQ(page.emptyMessage, "还没有常用语：在设置 › 常用语 里添加分类和内容");
    ASSERT_TRUE(page.board);
    EXPECT_EQ(page.board->style, Board::Style::list);
    // 空 has no items and is dropped, the empty name is shown as 未命名, and the custom phrases come
    // last as a category of their own.
    EXPECT_EQ(titles(page.board->categories), (std::vector<std::string>{"地址", "未命名", "短语"}));
    EXPECT_EQ(page.board->categories[0],
              (QuickMenu::Symbols::Category{"6F1B7A3C-0D2E-4F5A-8B9C-1D2E3F4A5B6C", "地址", std::nullopt, {"北京市海淀区"}}));
    // The board takes the text of each phrase; the codes paired with them in the content do not
    // appear.
    EXPECT_EQ(page.board->categories[2],
              (QuickMenu::Symbols::Category{"phrases", "短语", std::nullopt, {"phrase0", "phrase1"}}));

    // When no category is left the board is absent, not present with zero categories. Code that
    // reads a board has to check for it first.
    EXPECT_EQ(MenuContent{.phrases = 0}.menu().makePage(PageID::phrases()).board, std::nullopt);
}

TEST(QuickMenuPages, SymbolAndEmojiBoardsLeaveEmptyCategoriesOut) {
    // Each number is the item count of one tab. Tabs 0 and 2 are empty here, so sym1 and sym3
    // remain, still named by their place in the content and not renumbered.
    const auto menu = MenuContent{.symbolTabs = {0, 4, 0, 2}, .emojiTabs = {0}}.menu();
    const Page symbols = menu.makePage(PageID::symbols());
    EXPECT_EQ(symbols.title, "符号");
    EXPECT_EQ(symbols.layout, Page::Layout::grid);
    EXPECT_EQ(symbols.emptyMessage, "没有可用的符号表");
    ASSERT_TRUE(symbols.board);
    EXPECT_EQ(symbols.board->style, Board::Style::grid);
    EXPECT_EQ(titles(symbols.board->categories), (std::vector<std::string>{"sym1", "sym3"}));

    const Page emojis = menu.makePage(PageID::emojis());
    EXPECT_EQ(emojis.title, "表情");
    EXPECT_EQ(emojis.layout, Page::Layout::grid);
    EXPECT_EQ(emojis.emptyMessage, "没有可用的表情表");
    // The single emoji tab has no items, so the whole board goes with it.
    EXPECT_EQ(emojis.board, std::nullopt);
    const MenuContent noSymbols{.symbolTabs = {}};
    EXPECT_EQ(noSymbols.menu().makePage(PageID::symbols()).board, std::nullopt);
    const Page defaultEmojis = MenuContent{}.menu().makePage(PageID::emojis());
    EXPECT_EQ(titles(defaultEmojis.board->categories), (std::vector<std::string>{"emo0"}));
}

TEST(QuickMenuPages, FrequentWords) {
    const Page words = MenuContent{.words = 2}.menu().makePage(PageID::frequentWords());
    EXPECT_EQ(words.title, "高频词");
    EXPECT_EQ(words.layout, Page::Layout::list);
    // The count is turned into the subtitle, while the action inserts the bare word.
    EXPECT_EQ(words.items, (std::vector<Item>{{"word0", "100 次", std::nullopt, std::nullopt, Action::insert("word0")},
                                              {"word1", "99 次", std::nullopt, std::nullopt, Action::insert("word1")}}));
    EXPECT_EQ(words.emptyMessage, "还没有统计数据，打一会儿字再来看");
    // A list can be empty because nothing was counted yet or because counting is off, and the
    // message tells the two apart.
    const MenuContent statisticsOff{.usageStats = false, .words = 0};
    EXPECT_EQ(statisticsOff.menu().makePage(PageID::frequentWords()).emptyMessage, "高频词统计未开启，按回车前往设置");
}

TEST(QuickMenuPages, AIPageOnAndOff) {
    const std::vector<std::string> actions{"写周报", "改成口语"};
    const Page on = MenuContent{.polish = true, .customActions = actions}.menu().makePage(PageID::ai());
    EXPECT_EQ(on.title, "AI 处理   按数字选择 · Esc 返回");
    EXPECT_EQ(on.layout, Page::Layout::list);
    EXPECT_EQ(on.emptyMessage, "");
    // Custom actions are referred to by their position in customActions, so 写周报 is custom(0) and
    // 改成口语 is custom(1). The rows have to keep the order of that list for the index to reach the
    // right action.
    EXPECT_EQ(on.items, (std::vector<Item>{
                            {"翻译", "中英互译", "character.bubble", std::nullopt, Action::text(TextActionKind::translate())},
                            {"润色", "更通顺，意思不变", "wand.and.stars", std::nullopt, Action::text(TextActionKind::polish())},
                            {"简繁转换", "本地转换", "arrow.triangle.2.circlepath", std::nullopt,
                             Action::text(TextActionKind::convertScript())},
                            {"写周报", "", "sparkle", std::nullopt, Action::text(TextActionKind::custom(0))},
                            {"改成口语", "", "sparkle", std::nullopt, Action::text(TextActionKind::custom(1))},
                            {"添加自定义动作…", "", "plus", std::nullopt, Action::openSettings("ai")},
                        }));

    // Switching polish off keeps the same six rows, but those that depend on AI now lead to the ai
    // settings. 简繁转换 is converted locally and keeps its own action.
    const Page off = MenuContent{.polish = false, .customActions = actions}.menu().makePage(PageID::ai());
    const Action settings = Action::openSettings("ai");
    EXPECT_EQ(off.items, (std::vector<Item>{
                             {"翻译", "AI 未开启", "character.bubble", std::nullopt, settings},
                             {"润色", "AI 未开启", "wand.and.stars", std::nullopt, settings},
                             {"简繁转换", "本地转换", "arrow.triangle.2.circlepath", std::nullopt,
                              Action::text(TextActionKind::convertScript())},
                             {"写周报", "", "sparkle", std::nullopt, settings},
                             {"改成口语", "", "sparkle", std::nullopt, settings},
                             {"添加自定义动作…", "", "plus", std::nullopt, settings},
                         }));
}

TEST(QuickMenuPages, SymbolCategory) {
    const auto menu = MenuContent{.symbolTabs = {2, 0}}.menu();
    const Page found = menu.makePage(PageID::symbolCategory("sym0"));
    EXPECT_EQ(found.id, PageID::symbolCategory("sym0"));
    EXPECT_EQ(found.title, "sym0");
    EXPECT_EQ(found.layout, Page::Layout::row);
    EXPECT_EQ(found.items, (std::vector<Item>{{"sym00", "", std::nullopt, std::nullopt, Action::insert("sym00")},
                                              {"sym01", "", std::nullopt, std::nullopt, Action::insert("sym01")}}));
    EXPECT_EQ(found.emptyMessage, "这个分类是空的");

    // Ids match case-sensitively, so SYM0 finds nothing. An unknown id still yields a page, with
    // the general title and no items.
    const Page missing = menu.makePage(PageID::symbolCategory("SYM0"));
    EXPECT_EQ(missing.title, "符号");
    EXPECT_TRUE(missing.items.empty());
    EXPECT_EQ(missing.emptyMessage, "这个分类是空的");
    // The category id takes part in the comparison, so two category pages are not equal merely for
    // being of the same kind.
    EXPECT_NE(PageID::symbolCategory("sym0"), PageID::symbolCategory("sym1"));
}

TEST(QuickMenuPages, SubPages) {
    // 17 words at 9 to a sub-page make two sub-pages: word0 to word8, then the 8 words from word9
    // to word16.
    Page page = MenuContent{.words = 17}.menu().makePage(PageID::frequentWords());
    EXPECT_EQ(page.pageSize(), 9);
    EXPECT_EQ(page.pageCount(), 2);
    page.pageIndex = 1;
    ASSERT_EQ(page.visibleItems().size(), 8u);
    EXPECT_EQ(page.visibleItems()[0].title, "word9");
    // Keys are relative to the visible sub-page: index 0 gives 1 although it stands for word9. The
    // function does not cap its result, as index 12 gives 13, beyond any digit key.
    EXPECT_EQ(page.selectionKey(0), 1);
    EXPECT_EQ(page.selectionKey(12), 13);
    // An index past the last sub-page gives an empty list.
    page.pageIndex = 2;
    EXPECT_TRUE(page.visibleItems().empty());

    const Page empty = MenuContent{.words = 0}.menu().makePage(PageID::frequentWords());
    // Zero words still count as one sub-page, not none.
    EXPECT_EQ(empty.pageCount(), 1);
    EXPECT_TRUE(empty.visibleItems().empty());
    // The root grid fits 8 entries on a sub-page, one fewer than the word list above.
    EXPECT_EQ(MenuContent{}.menu().page().pageSize(), 8);
}
