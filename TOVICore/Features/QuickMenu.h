#pragma once

#include "TOVICore/Workspace/TOVIPaths.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovi {

// The input method's quick menu: a keyboard-driven menu over the candidate
// panel from which the user inserts a phrase, snippet, symbol, frequent word or
// emoji, starts an AI text action or opens the settings. It is a plain value: a
// stack of pages built from fixed content, changed by the keys it is fed, with
// every effect returned as an outcome for the caller to carry out.
class QuickMenu {
public:
    // Tabs of a board: the symbol and emoji files, the snippet categories and
    // the custom phrases.
    struct Symbols {
        struct Category {
            std::string id;
            std::string title;                  // the tab label
            std::optional<std::string> symbol;  // a symbol image name for the tab
            std::vector<std::string> items;     // in display order

            bool operator==(const Category&) const = default;
        };

        std::vector<Category> categories;

        // "symbols.json" or "emoji.json" in the user data directory's "tovi"
        // folder, else in the shared data directory's; the first file that reads
        // and decodes wins, even with no categories. Nothing when neither does.
        static Symbols load(const TOVIPaths& paths);
        static Symbols loadEmojis(const TOVIPaths& paths);

        bool operator==(const Symbols&) const = default;
    };

    // One category at a time with the categories as tabs; every visible cell has
    // a key. A grid shows three rows of ten under the letter rows of the
    // keyboard, a list one entry a row under the home row.
    struct Board {
        enum class Style { grid, list };

        // Half-open range of item indices.
        struct Range {
            int lowerBound = 0;
            int upperBound = 0;

            int count() const { return upperBound - lowerBound; }
            bool contains(int index) const { return index >= lowerBound && index < upperBound; }
            bool operator==(const Range&) const = default;
        };

        struct Cell {
            int index;  // into items()
            std::string text;

            bool operator==(const Cell&) const = default;
        };

        Style style;
        std::vector<Symbols::Category> categories;
        int category = 0;     // the selected tab
        int highlighted = 0;  // index into the selected tab's items, not into the visible cells
        int firstRow = 0;     // the first visible row

        Board(Style style, std::vector<Symbols::Category> categories);

        // "qwertyuiopasdfghjkl;zxcvbnm,./" and "asdfghjkl", one character each.
        static const std::vector<std::string>& gridKeys();
        static const std::vector<std::string>& listKeys();

        int columns() const;
        // A list is as tall as its longest tab (at most 9) on every tab.
        int visibleRows() const;
        const std::vector<std::string>& keys() const;
        // The selected tab's items; none when `category` is out of range.
        const std::vector<std::string>& items() const;
        int rowCount() const;
        int maxFirstRow() const;
        Range visibleRange() const;
        // The visible cell of a key character (compared exactly).
        std::optional<Cell> item(std::string_view key) const;

        // Moves the highlight by `by` entries when that stays inside the tab (no
        // wrapping) and scrolls it into view.
        void move(int by);
        void revealHighlight();
        // Scrolls by whole rows; a highlight scrolled off keeps its column and
        // moves to the nearest visible row.
        void scroll(int rows);

        bool operator==(const Board&) const = default;
    };

    struct TextActionKind {
        enum class Kind { custom, polish, translate, convertScript };

        Kind kind = Kind::polish;
        int index = 0;  // custom: into Content::customActions

        static TextActionKind custom(int index) { return {Kind::custom, index}; }
        static TextActionKind polish() { return {Kind::polish}; }
        static TextActionKind translate() { return {Kind::translate}; }
        static TextActionKind convertScript() { return {Kind::convertScript}; }

        bool operator==(const TextActionKind&) const = default;
    };

    struct PageID {
        enum class Kind { symbolCategory, root, phrases, symbols, frequentWords, emojis, ai };

        Kind kind = Kind::root;
        std::string categoryID;  // symbolCategory

        static PageID symbolCategory(std::string id) { return {Kind::symbolCategory, std::move(id)}; }
        static PageID root() { return {Kind::root}; }
        static PageID phrases() { return {Kind::phrases}; }
        static PageID symbols() { return {Kind::symbols}; }
        static PageID frequentWords() { return {Kind::frequentWords}; }
        static PageID emojis() { return {Kind::emojis}; }
        static PageID ai() { return {Kind::ai}; }

        bool operator==(const PageID&) const = default;
    };

    struct Action {
        enum class Kind { open, insert, insertAndStay, openSettings, text, notice };

        Kind kind = Kind::notice;
        PageID pageID;                     // open
        std::string string;                // insert, insertAndStay, notice
        std::optional<std::string> pane;   // openSettings
        TextActionKind textAction;         // text

        static Action open(PageID id) { return {Kind::open, std::move(id)}; }
        static Action insert(std::string text) { return {Kind::insert, {}, std::move(text)}; }
        static Action insertAndStay(std::string text) { return {Kind::insertAndStay, {}, std::move(text)}; }
        static Action openSettings(std::optional<std::string> pane = std::nullopt) {
            return {Kind::openSettings, {}, {}, std::move(pane)};
        }
        static Action text(TextActionKind kind) { return {Kind::text, {}, {}, {}, kind}; }
        static Action notice(std::string message) { return {Kind::notice, {}, std::move(message)}; }

        bool operator==(const Action&) const = default;
    };

    struct Item {
        std::string title;
        std::string detail;                 // empty for none
        std::optional<std::string> symbol;  // a symbol image name drawn with the entry
        std::optional<int> selectionKey;    // none: the position on the visible page + 1
        Action action;

        bool operator==(const Item&) const = default;
    };

    struct Page {
        enum class Layout { grid, list, row };

        PageID id;
        std::string title;
        Layout layout;
        std::vector<Item> items;   // over all sub-pages
        std::string emptyMessage;  // shown when there is nothing to show
        int highlighted = 0;       // into visibleItems(); -1 is the primary entry
        int pageIndex = 0;         // the visible sub-page
        std::optional<Board> board;
        std::optional<Item> primary;  // shown apart from the items

        // 8 in a grid, 9 in a list or row.
        int pageSize() const;
        int pageCount() const;
        std::span<const Item> visibleItems() const;
        int selectionKey(int visibleIndex) const;

        bool operator==(const Page&) const = default;
    };

    // What the menu shows; the input method gathers it.
    class Content {
    public:
        Content(const std::vector<std::pair<std::string, std::string>>& phrases, Symbols symbols,
                const std::vector<std::pair<std::string, int>>& frequentWords, bool usageStatsEnabled,
                bool polishEnabled, std::vector<std::string> customActions,
                std::vector<Symbols::Category> snippets, Symbols emojis);

        Symbols symbols;
        Symbols emojis;
        bool usageStatsEnabled;
        bool polishEnabled;                      // the AI text actions are available
        bool hasActionTarget = true;             // there is text for an AI action
        std::vector<std::string> customActions;  // names of the user's AI actions
        std::vector<Symbols::Category> snippets;

        // (text, code) of the custom phrases, in the caller's order.
        std::vector<std::pair<std::string, std::string>> phrases() const;
        // (word, count) of the frequent words, in the caller's order.
        std::vector<std::pair<std::string, int>> frequentWords() const;

        bool operator==(const Content&) const = default;

    private:
        std::vector<std::string> phraseTexts_;
        std::vector<std::string> phraseCodes_;
        std::vector<std::string> wordTexts_;
        std::vector<int> wordCounts_;
    };

    struct Key {
        enum class Kind {
            digit, letter, next, previous, up, down, confirm, space, back, pageDown, pageUp, tabNext, tabPrevious, other
        };

        Kind kind = Kind::other;
        int number = 0;         // digit
        std::string character;  // letter: one character
        bool shifted = false;   // letter

        static Key digit(int number) { return {Kind::digit, number}; }
        static Key letter(std::string character, bool shifted) { return {Kind::letter, 0, std::move(character), shifted}; }
        static Key next() { return {Kind::next}; }
        static Key previous() { return {Kind::previous}; }
        static Key up() { return {Kind::up}; }
        static Key down() { return {Kind::down}; }
        static Key confirm() { return {Kind::confirm}; }
        static Key space() { return {Kind::space}; }
        static Key back() { return {Kind::back}; }
        static Key pageDown() { return {Kind::pageDown}; }
        static Key pageUp() { return {Kind::pageUp}; }
        static Key tabNext() { return {Kind::tabNext}; }
        static Key tabPrevious() { return {Kind::tabPrevious}; }
        static Key other() { return {Kind::other}; }

        bool operator==(const Key&) const = default;
    };

    struct Outcome {
        enum class Kind { perform, show, close, passThrough };

        Kind kind = Kind::show;
        std::optional<Action> action;  // perform; never an `open`

        static Outcome perform(Action action) { return {Kind::perform, std::move(action)}; }
        static Outcome show() { return {Kind::show}; }
        static Outcome close() { return {Kind::close}; }
        static Outcome passThrough() { return {Kind::passThrough}; }

        bool operator==(const Outcome&) const = default;
    };

    // Shows the root page.
    explicit QuickMenu(Content content);

    const Content& content() const { return content_; }
    // The open pages, bottom first; never empty.
    const std::vector<Page>& stack() const { return stack_; }
    // The page on screen.
    const Page& page() const { return stack_.back(); }

    // The page for an id, built fresh from the content.
    Page makePage(const PageID& id) const;

    // The root page with the page on top, whatever was open before.
    void open(const PageID& id);
    Outcome handle(const Key& key);
    // Chooses the entry at a position of the visible sub-page.
    Outcome select(int visibleIndex);
    Outcome selectPrimary();
    // The board's tab at an index taken modulo the tab count (-1 is the last).
    Outcome selectBoardCategory(int index);
    // Inserts the cell counted from the first visible one; the menu stays up.
    Outcome selectBoardCell(int visibleIndex);
    Outcome scrollBoard(int rows);

    bool operator==(const QuickMenu&) const = default;

private:
    Content content_;
    std::vector<Page> stack_;

    Outcome choose(const Item& item);
    Outcome confirmEmptyPage() const;
    Outcome handleOnPage(Page& page, const Key& key);
    Outcome handleOnBoard(Board& board, const Key& key);
};

void to_json(nlohmann::json& json, const QuickMenu::Symbols::Category& category);
void from_json(const nlohmann::json& json, QuickMenu::Symbols::Category& category);
void to_json(nlohmann::json& json, const QuickMenu::Symbols& symbols);
void from_json(const nlohmann::json& json, QuickMenu::Symbols& symbols);

} // namespace tovi
