/*
 * Compares the service addresses with and without the TOVI variables, both as ServiceRoots returns
 * them and as CodeHostingRoots carries them, with a slash at the end.
 */
#include "TOVICore/Packages/DictionaryPackage.h"
#include "TOVICore/Support/ServiceRoots.h"

#include "TOVICore/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace tovi;

TEST(ServiceRoots, DefaultToTheRealServicesAndFollowTheEnvironment) {
    {
        const test::ScopedEnv web("TOVI_GITHUB_URL", std::nullopt);
        // An empty value counts as unset, so the default still applies.
        const test::ScopedEnv raw("TOVI_GITHUB_RAW_URL", "");
        const test::ScopedEnv api("TOVI_GITHUB_API_URL", std::nullopt);
        const test::ScopedEnv site("TOVI_SITE_URL", std::nullopt);
        EXPECT_EQ(ServiceRoots::codeHostingWeb(), "https://github.com");
        EXPECT_EQ(ServiceRoots::codeHostingRaw(), "https://raw.githubusercontent.com");
        EXPECT_EQ(ServiceRoots::codeHostingAPI(), "https://api.github.com");
        EXPECT_EQ(ServiceRoots::site(), std::nullopt);
        EXPECT_EQ(CodeHostingRoots().web, "https://github.com/");
    }
    // Both closing slashes are dropped, giving .../api, and CodeHostingRoots then puts exactly one
    // back.
    const test::ScopedEnv api("TOVI_GITHUB_API_URL", "http://127.0.0.1:8080/api//");
    const test::ScopedEnv site("TOVI_SITE_URL", "http://127.0.0.1:8080");
    EXPECT_EQ(ServiceRoots::codeHostingAPI(), "http://127.0.0.1:8080/api");
    EXPECT_EQ(CodeHostingRoots().api, "http://127.0.0.1:8080/api/");
    EXPECT_EQ(ServiceRoots::host(*ServiceRoots::site()), "127.0.0.1");
    EXPECT_EQ(ServiceRoots::host("not an address"), std::nullopt);
}
