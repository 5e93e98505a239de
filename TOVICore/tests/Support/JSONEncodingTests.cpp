/*
 * Pins the exact text encodeJSON writes: sorted keys, two-space indents, spaces around the colon,
 * escaped slashes, and a blank line inside empty containers.
 */
#include "TOVICore/Support/JSONEncoding.h"

#include <gtest/gtest.h>

using nlohmann::json;

TEST(JSONEncoding, WritesTheStoresForm) {
    json value = {{"b", json::array({1, "x/y", true, nullptr})},
                  {"a", "\xe4\xbd\xa0\"\\\n\t\x01"},
                  {"c", json::object()},
                  {"d", json::array()}};
    EXPECT_EQ(tovi::encodeJSON(value),
              "{\n"
              "  \"a\" : \"\xe4\xbd\xa0\\\"\\\\\\n\\t\\u0001\",\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    \"x\\/y\",\n"
              "    true,\n"
              "    null\n"
              "  ],\n"
              "  \"c\" : {\n\n  },\n"
              "  \"d\" : [\n\n  ]\n"
              "}");
    // The escaped slash changes the text only; it reads back as a plain one.
    EXPECT_EQ(json::parse(tovi::encodeJSON(value)), value);
}
