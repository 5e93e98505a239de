/*
 * Generates quick-menu content for tests: a test changes the MenuContent fields it cares about,
 * and make() turns them into predictable, numbered entries.
 */
#pragma once

#include "TOVICore/Features/QuickMenu.h"

#include <string>
#include <vector>

namespace tovi::test {

// A tab whose items are its id followed by 0, 1, 2 ...
inline QuickMenu::Symbols::Category menuTab(const std::string& id, int count) {
    QuickMenu::Symbols::Category category{.id = id, .title = id, .symbol = std::nullopt, .items = {}};
    for (int i = 0; i < count; ++i) category.items.push_back(id + std::to_string(i));
    return category;
}

// Makes one tab per count: {45, 12} with prefix "sym" gives sym0, holding sym00 to sym044, and
// sym1, holding sym10 to sym111. Ten tabs or fewer keep the item names distinct.
inline QuickMenu::Symbols menuTabs(const std::vector<int>& counts, const std::string& prefix) {
    QuickMenu::Symbols symbols;
    for (size_t i = 0; i < counts.size(); ++i) symbols.categories.push_back(menuTab(prefix + std::to_string(i), counts[i]));
    return symbols;
}

// Quick-menu content with generated entries.
struct MenuContent {
    bool actionTarget = true;
    bool usageStats = true;
    bool polish = true;
    int words = 3;
    int phrases = 2;
    std::vector<int> symbolTabs{45, 12, 3};
    std::vector<int> emojiTabs{20};
    std::vector<std::string> customActions;
    std::vector<QuickMenu::Symbols::Category> snippets;

    QuickMenu::Content make() const {
        std::vector<std::pair<std::string, std::string>> phraseList;
        for (int i = 0; i < phrases; ++i) phraseList.emplace_back("phrase" + std::to_string(i), "code" + std::to_string(i));
        std::vector<std::pair<std::string, int>> wordList;
        // The numbers fall from 100, so three words get 100, 99 and 98, with no ties to blur their
        // order.
        for (int i = 0; i < words; ++i) wordList.emplace_back("word" + std::to_string(i), 100 - i);
        QuickMenu::Content content(phraseList, menuTabs(symbolTabs, "sym"), wordList, usageStats, polish, customActions,
                                   snippets, menuTabs(emojiTabs, "emo"));
        // Set separately because the constructor call above doesn't take it.
        content.hasActionTarget = actionTarget;
        return content;
    }
    // Builds the content afresh on each call, so set the fields first.
    QuickMenu menu() const { return QuickMenu(make()); }
};

} // namespace tovi::test
