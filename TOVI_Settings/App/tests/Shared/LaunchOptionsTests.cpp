/*
 * Checks a table of argument lists against the lookup of a key's value, which is the argument
 * right behind the key's first occurrence.
 */
#include "TOVI_Settings/App/Shared/LaunchOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovi::test {
namespace {

TEST(LaunchOptionsTests, ArgumentAfterTheFirstKey) {
    struct Case {
        QStringList arguments;
        QString key;
        std::optional<QString> expected;
    };
    // A key that is last or absent gives nullopt, while an empty argument counts as a value. What
    // follows is taken even if it looks like a key: --pane gives "--scroll-to".
    const std::vector<Case> cases{
        {{"app", "--scroll-to", "words"}, "--scroll-to", "words"},
        {{"app", "--scroll-to"}, "--scroll-to", std::nullopt},
        {{"app", "--pane", "--scroll-to", "words"}, "--pane", "--scroll-to"},
        {{"app", "--pane", "stats", "--pane", "ai"}, "--pane", "stats"},
        {{"app", "--appearance", "dark"}, "--pane", std::nullopt},
        {{"app", "--Pane", "ai"}, "--pane", std::nullopt},
        {{"app", "--pane", ""}, "--pane", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchOptions::argument(c.arguments, c.key), c.expected) << c.arguments.join(' ').toStdString();
}

} // namespace
} // namespace tovi::test
