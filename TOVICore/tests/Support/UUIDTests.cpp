/*
 * Checks that canonicalUUIDString takes only hexadecimal groups of 8-4-4-4-12 with hyphens between
 * them and returns them in upper case, the form randomUUIDString already produces.
 */
#include "TOVICore/Support/UUID.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(UUID, CanonicalText) {
    // Four of the rejected texts are 36 characters long too, so length alone can't decide: a G, a
    // misplaced hyphen, braces, a leading space.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", std::nullopt},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::nullopt},
        {"E621E1F8-C36C-495A93FC-0C247A3E6E5F-", std::nullopt},
        {"{621E1F8-C36C-495A-93FC-0C247A3E6E5}", std::nullopt},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(canonicalUUIDString(text), expected) << text;
    const std::string random = randomUUIDString();
    EXPECT_EQ(canonicalUUIDString(random), random);
}
