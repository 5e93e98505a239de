/*
 * Stores the gathered content and builds the menu's pages from it. makePage picks a builder by
 * page id; each one starts from a page without entries and fills in either a list of items or a
 * board of tabs. An entry carries the action that choosing it yields, so going from one page to
 * another is an open action holding the next page's id. Pages copy their strings from the content,
 * so one already built does not follow later changes to it.
 */
#include "TOVICore/Features/QuickMenu.h"

#include <algorithm>

namespace tovi {

using Content = QuickMenu::Content;
using Page = QuickMenu::Page;
using Item = QuickMenu::Item;
using Action = QuickMenu::Action;
using PageID = QuickMenu::PageID;
using Category = QuickMenu::Symbols::Category;

Content::Content(const std::vector<std::pair<std::string, std::string>>& phrases, Symbols symbols,
                 const std::vector<std::pair<std::string, int>>& frequentWords, bool usageStatsEnabled,
                 bool polishEnabled, std::vector<std::string> customActions, std::vector<Symbols::Category> snippets,
                 Symbols emojis)
    : symbols(std::move(symbols)),
      emojis(std::move(emojis)),
      usageStatsEnabled(usageStatsEnabled),
      polishEnabled(polishEnabled),
      customActions(std::move(customActions)),
      snippets(std::move(snippets)) {
    // Both halves of a pair are pushed together, so the same index in the two vectors belongs to
    // one phrase. phrases() relies on this, as frequentWords() does for words and counts.
    for (const auto& [text, code] : phrases) {
        phraseTexts_.push_back(text);
        phraseCodes_.push_back(code);
    }
    for (const auto& [word, count] : frequentWords) {
        wordTexts_.push_back(word);
        wordCounts_.push_back(count);
    }
}

std::vector<std::pair<std::string, std::string>> Content::phrases() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < phraseTexts_.size(); ++i) pairs.emplace_back(phraseTexts_[i], phraseCodes_[i]);
    return pairs;
}

std::vector<std::pair<std::string, int>> Content::frequentWords() const {
    std::vector<std::pair<std::string, int>> pairs;
    for (size_t i = 0; i < wordTexts_.size(); ++i) pairs.emplace_back(wordTexts_[i], wordCounts_[i]);
    return pairs;
}

int Page::pageSize() const { return layout == Layout::grid ? 8 : 9; }

int Page::pageCount() const {
    const int count = static_cast<int>(items.size());
    // A page without items still has one sub-page. Ten items in a list give (10 + 8) / 9 = 2.
    return std::max(1, (count + pageSize() - 1) / pageSize());
}

// The last sub-page may be short: 12 items in a list at pageIndex 1 give items 9 to 11. A
// pageIndex past the end gives an empty span. The span points into `items`, so it must not be kept
// once they change or the page is gone.
std::span<const Item> Page::visibleItems() const {
    const long long count = static_cast<long long>(items.size());
    const long long start = std::clamp<long long>(static_cast<long long>(pageIndex) * pageSize(), 0, count);
    const long long end = std::min(count, start + pageSize());
    return std::span<const Item>(items).subspan(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

int Page::selectionKey(int visibleIndex) const {
    const auto visible = visibleItems();
    // An entry's own key wins over its position: the settings entry of the root page sits at index
    // 4 but answers to 0, not 5.
    if (visibleIndex >= 0 && visibleIndex < static_cast<int>(visible.size()))
        return visible[static_cast<size_t>(visibleIndex)].selectionKey.value_or(visibleIndex + 1);
    return visibleIndex + 1;
}

namespace {

// The fields not named here keep their defaults: the first entry highlighted, the first sub-page,
// no board and no primary entry.
Page emptyPage(PageID id, std::string title, Page::Layout layout, std::string emptyMessage) {
    return Page{.id = std::move(id), .title = std::move(title), .layout = layout, .items = {},
                .emptyMessage = std::move(emptyMessage)};
}

Item entry(std::string title, std::string detail, std::optional<std::string> symbol, Action action,
           std::optional<int> selectionKey = std::nullopt) {
    return Item{std::move(title), std::move(detail), std::move(symbol), selectionKey, std::move(action)};
}

// Keeps the order and drops empty categories, so a board never opens on a tab without cells.
std::vector<Category> withItems(const std::vector<Category>& categories) {
    std::vector<Category> kept;
    std::copy_if(categories.begin(), categories.end(), std::back_inserter(kept),
                 [](const Category& category) { return !category.items.empty(); });
    return kept;
}

std::optional<QuickMenu::Board> board(QuickMenu::Board::Style style, std::vector<Category> categories) {
    // Without tabs the page gets no board, and as the callers add no items either, its empty
    // message is what remains to show.
    if (categories.empty()) return std::nullopt;
    return QuickMenu::Board(style, std::move(categories));
}

Page rootPage(const Content& content) {
    Page root = emptyPage(PageID::root(), "TOVI", Page::Layout::grid, "");
    root.items = {
        entry("常用语", "", "text.quote", Action::open(PageID::phrases())),
        entry("符号", "", "number", Action::open(PageID::symbols())),
        entry("高频词", "", "chart.bar.xaxis", Action::open(PageID::frequentWords())),
        entry("表情", "", "face.smiling", Action::open(PageID::emojis())),
        entry("设置", "", "gearshape", Action::openSettings(), 0),
    };
    // The AI entry stays out of `items`, so it takes no number from the others, and -1 puts the
    // highlight on it at first. Without a target for an action the highlight stays on the first
    // item and the root offers no way to the AI page.
    if (content.hasActionTarget) {
        root.primary = entry("AI 处理", "", "sparkles", Action::open(PageID::ai()));
        root.highlighted = -1;
    }
    return root;
}

Page phrasesPage(const Content& content) {
    Page phrases = emptyPage(PageID::phrases(), "常用语", Page::Layout::list, "还没有常用语：在设置 › 常用语 里添加分类和内容");
    std::vector<Category> tabs = withItems(content.snippets);
    // The custom phrases form one more tab after the snippet categories, and only when there are
    // some. Their codes are not carried onto the board.
    if (const auto custom = content.phrases(); !custom.empty()) {
        Category tab{.id = "phrases", .title = "短语", .symbol = std::nullopt, .items = {}};
        for (const auto& [text, code] : custom) tab.items.push_back(text);
        tabs.push_back(std::move(tab));
    }
    phrases.board = board(QuickMenu::Board::Style::list, std::move(tabs));
    return phrases;
}

// The usage statistics setting only changes the empty message; words present in the content are
// listed either way.
Page frequentWordsPage(const Content& content) {
    Page words = emptyPage(PageID::frequentWords(), "高频词", Page::Layout::list,
                      content.usageStatsEnabled ? "还没有统计数据，打一会儿字再来看" : "高频词统计未开启，按回车前往设置");
    for (const auto& [word, count] : content.frequentWords())
        words.items.push_back(entry(word, std::to_string(count) + " 次", std::nullopt, Action::insert(word)));
    return words;
}

Page aiPage(const Content& content) {
    using Kind = QuickMenu::TextActionKind;
    // With the AI actions unavailable their entries stay listed but lead to the AI settings
    // instead. Script conversion works in both cases.
    const bool on = content.polishEnabled;
    const Action settings = Action::openSettings("ai");
    Page ai = emptyPage(PageID::ai(), "AI 处理   按数字选择 · Esc 返回", Page::Layout::list, "");
    ai.items = {
        entry("翻译", on ? "中英互译" : "AI 未开启", "character.bubble", on ? Action::text(Kind::translate()) : settings),
        entry("润色", on ? "更通顺，意思不变" : "AI 未开启", "wand.and.stars", on ? Action::text(Kind::polish()) : settings),
        entry("简繁转换", "本地转换", "arrow.triangle.2.circlepath", Action::text(Kind::convertScript())),
    };
    // The action stores the index into Content::customActions, not the name, so that list must
    // keep its order while the page is in use. The first custom action follows three fixed entries
    // and therefore has key 4.
    for (size_t i = 0; i < content.customActions.size(); ++i)
        ai.items.push_back(entry(content.customActions[i], "", "sparkle",
                                 on ? Action::text(Kind::custom(static_cast<int>(i))) : settings));
    ai.items.push_back(entry("添加自定义动作…", "", "plus", settings));
    return ai;
}

// An unknown id gives a page with a general title and no items rather than an error. If two
// categories share an id, the first is used.
Page symbolCategoryPage(const Content& content, const std::string& id) {
    const auto& categories = content.symbols.categories;
    const auto found = std::find_if(categories.begin(), categories.end(),
                                    [&](const Category& category) { return category.id == id; });
    Page symbols = emptyPage(PageID::symbolCategory(id), found == categories.end() ? "符号" : found->title,
                        Page::Layout::row, "这个分类是空的");
    if (found != categories.end())
        for (const auto& symbol : found->items)
            symbols.items.push_back(entry(symbol, "", std::nullopt, Action::insert(symbol)));
    return symbols;
}

} // namespace

Page QuickMenu::makePage(const PageID& id) const {
    using Kind = PageID::Kind;
    // There is no default case, so compilers that check enum switches can report a newly added
    // kind. The return after the switch covers a value outside the enumerators.
    switch (id.kind) {
    case Kind::symbolCategory: return symbolCategoryPage(content_, id.categoryID);
    case Kind::root: return rootPage(content_);
    case Kind::phrases: return phrasesPage(content_);
    case Kind::symbols: {
        Page symbols = emptyPage(id, "符号", Page::Layout::grid, "没有可用的符号表");
        symbols.board = board(Board::Style::grid, withItems(content_.symbols.categories));
        return symbols;
    }
    case Kind::frequentWords: return frequentWordsPage(content_);
    case Kind::emojis: {
        Page emojis = emptyPage(id, "表情", Page::Layout::grid, "没有可用的表情表");
        emojis.board = board(Board::Style::grid, withItems(content_.emojis.categories));
        return emojis;
    }
    case Kind::ai: return aiPage(content_);
    }
    return rootPage(content_);
}

} // namespace tovi
