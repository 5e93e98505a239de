/*
 * Checks that Url::parse hands back an address as typed and cuts it into parts. Case, percent
 * escapes and dot segments come back as written; percentDecodedPath is the accessor that undoes
 * the escapes. Refused text gives an empty optional rather than a half-filled value. Appending a
 * segment is judged by the whole resulting text, which also shows where query and fragment end up.
 */
#include "TOVICore/Support/Url.h"

#include <gtest/gtest.h>

using tovi::Url;

TEST(Url, KeepsTheTextAsWrittenAndReadsItsParts) {
    const auto url = Url::parse("HTTPS://Example.COM:8443/a%20b/c.zip?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "HTTPS://Example.COM:8443/a%20b/c.zip?x=1");
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%20b/c.zip");
    EXPECT_EQ(url->percentDecodedPath(), "/a b/c.zip");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->lastPathComponent(), "c.zip");
}

TEST(Url, KeepsDotSegmentsAndFindsTheLastComponent) {
    struct Case { const char* text; const char* path; const char* last; };
    // A trailing slash is skipped when looking for the last component, so "/dir/" gives "dir". An
    // address without a path reads as "/" and has an empty last component.
    for (const Case& c : {Case{"https://h/a/../b.zip", "/a/../b.zip", "b.zip"},
                          Case{"https://h/repos/o/r/releases/assets/42", "/repos/o/r/releases/assets/42", "42"},
                          Case{"https://h/dir/", "/dir/", "dir"},
                          Case{"https://h", "/", ""}}) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
    }
}

TEST(Url, RefusesTextThatIsNoAbsoluteAddress) {
    for (const char* text : {"", "example.com/x", "mailto:a@b", "https://exa mple.com/", "https://x.org/a b",
                             "https://", "/tmp/file"})
        EXPECT_FALSE(Url::parse(text)) << text;
}

TEST(Url, AnEmptyAuthorityHasNoHost) {
    EXPECT_FALSE(Url::parse("https:///x")->host());
    EXPECT_FALSE(Url::parse("file:///tmp/a")->host());
    EXPECT_EQ(Url::parse("file:///tmp/a%20b")->percentDecodedPath(), "/tmp/a b");
}

TEST(Url, AppendsAPathSegmentToThePathNotTheText) {
    struct Case { const char* base; const char* expected; };
    // Exactly one slash joins the segment, so "/v1" and "/v1/" give the same result, and it goes
    // in before any query or fragment.
    for (const Case& c : {Case{"https://h/v1", "https://h/v1/chat/completions"},
                          Case{"https://h/v1/", "https://h/v1/chat/completions"},
                          Case{"https://h", "https://h/chat/completions"},
                          Case{"https://h/", "https://h/chat/completions"},
                          Case{"https://h:8443/v1?x=2", "https://h:8443/v1/chat/completions?x=2"},
                          Case{"https://h?x=2", "https://h/chat/completions?x=2"},
                          Case{"http://h/a%20b#top", "http://h/a%20b/chat/completions#top"}}) {
        const auto url = Url::parse(c.base)->appendingPathSegment("chat/completions");
        EXPECT_EQ(url.absoluteString(), c.expected) << c.base;
    }
    EXPECT_EQ(Url::parse("https://h/v1?x=2")->appendingPathSegment("models").query(), "x=2");
}
