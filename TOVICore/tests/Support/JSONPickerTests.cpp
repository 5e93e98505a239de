/*
 * Tests a streaming JSON reader that subclasses steer. For a value it meets, the reader calls
 * choose with the path and kind; the answer is to build it and pass it to take, to enter it and
 * call leave at its end, or to skip it. One subclass here builds the whole text, to compare with
 * the plain parser, and the other logs the calls, to check their order and paths.
 */
#include "TOVICore/Support/Cancellation.h"
#include "TOVICore/Support/JSONPicker.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tovi;

namespace {

std::string nested(size_t levels, std::string_view open, std::string_view close) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
}

// Builds the whole text as one value.
class WholeValue final : public JSONPicker {
public:
    nlohmann::json value;

private:
    // Building is chosen at the root, so the whole text arrives in a single take.
    Choice choose(const Path&, Kind) override { return Choice::build; }
    void take(const Path&, nlohmann::json built) override { value = std::move(built); }
};

nlohmann::json whole(std::string_view text, size_t maxDepth, const Cancellation* cancellation = nullptr) {
    WholeValue picker;
    picker.read(text, maxDepth, cancellation);
    return picker.value;
}

// Chooses by a function of the path and writes down what it is given.
class Recorder final : public JSONPicker {
public:
    explicit Recorder(std::function<Choice(const Path&, Kind)> choice) : choice_(std::move(choice)) {}
    std::vector<std::string> events;

private:
    // Keys get a dot and indexes don't, so the key a followed by index 0 gives /.a/0/ and a key
    // spelled 0 could not be mistaken for an index.
    static std::string text(const Path& path) {
        std::string text = "/";
        for (const Step& step : path)
            text += (std::holds_alternative<size_t>(step) ? std::to_string(std::get<size_t>(step))
                                                           : "." + std::get<std::string>(step)) +
                    "/";
        return text;
    }
    Choice choose(const Path& path, Kind kind) override {
        const char* kindName = kind == Kind::object ? "object" : kind == Kind::array ? "array" : "scalar";
        // The question is logged before it is answered, so values that end up skipped still show
        // in the events.
        events.push_back("choose " + text(path) + " " + kindName);
        return choice_(path, kind);
    }
    void take(const Path& path, nlohmann::json value) override {
        events.push_back("take " + text(path) + " " + value.dump());
    }
    void leave(const Path& path) override { events.push_back("leave " + text(path)); }

    std::function<Choice(const Path&, Kind)> choice_;
};

} // namespace

TEST(JSONPicker, ReadingRefusesNestingPastTheBoundBeforeBuildingIt) {
    struct Case {
        std::string text;
        size_t maxDepth;
        bool accepted;
    };
    // The bound counts open arrays and objects together: 32 pairs reach 64 and pass, and one
    // bracket around them makes 65. In the case with a bound of 3, the deepest point is the empty
    // array inside the second element.
    const Case cases[] = {
        {"1", 0, true},
        {"[]", 0, false},
        {nested(64, "[", "]"), 64, true},
        {nested(65, "[", "]"), 64, false},
        {nested(32, "{\"a\":[", "]}"), 64, true},
        {"[" + nested(32, "{\"a\":[", "]}") + "]", 64, false},
        {"[[],[[]],{}]", 3, true},
        {nested(1'000'000, "[", "]"), 64, false},
        {std::string(1'000'000, '['), 64, false},  // refused before the missing ends matter
    };
    for (const auto& [text, maxDepth, accepted] : cases) {
        if (accepted) {
            EXPECT_EQ(whole(text, maxDepth), nlohmann::json::parse(text)) << text.substr(0, 40);
            continue;
        }
        try {
            whole(text, maxDepth);
            ADD_FAILURE() << "accepted " << text.substr(0, 40);
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), "JSON nested deeper than " + std::to_string(maxDepth) + " levels");
        }
    }
    // Text that is not JSON, or that ends early, must give the library's parse_error and not the
    // invalid_argument used for depth.
    EXPECT_THROW(whole("<html>", 64), nlohmann::json::parse_error);
    EXPECT_THROW(whole("[1,", 64), nlohmann::json::parse_error);
}

TEST(JSONPicker, ACancelledReadStopsWithCancelled) {
    Cancellation cancellation;
    std::string numbers = "[0";
    for (int i = 0; i < 100'000; ++i) numbers += ",1";
    numbers += "]";
    const std::string texts[] = {"1", "\"x\"", "[]", "{\"a\":[1,2]}", numbers};
    // An untriggered cancellation must leave results unchanged, also for the array of 100,001
    // numbers.
    for (const std::string& text : texts)
        EXPECT_EQ(whole(text, 64, &cancellation), nlohmann::json::parse(text)) << text.substr(0, 40);
    cancellation.cancel();
    // Already cancelled, the read must throw even for texts too short to reach any check made only
    // now and then.
    for (const std::string& text : texts) EXPECT_THROW(whole(text, 64, &cancellation), Cancelled);
}

// Values skipped or walked into are never built, yet their nesting counts
// against the bound, they must be JSON, and the paths after them stay right.
TEST(JSONPicker, WalksIntoWhatItIsToldBuildsWhatItIsToldAndPassesOverTheRest) {
    using Choice = JSONPicker::Choice;
    // The root and its direct children are entered. One level further down, index 1 of an array is
    // skipped and everything else is built. The step is compared as a size_t, so an object key
    // spelled 1 would not match.
    Recorder recorder([](const JSONPicker::Path& path, JSONPicker::Kind) {
        if (path.size() < 2) return Choice::enter;
        if (path.size() == 2 && path[1] == JSONPicker::Step(size_t{1})) return Choice::skip;
        return Choice::build;
    });
    // The bound of 4 is just enough: the root, the array a, the object at index 0 and the array
    // under x. The skipped element at index 1 reaches 4 as well.
    recorder.read(R"({"a":[{"x":[1]},[[2]],"s",{}],"b":{"c":null,"d":[]},"e":7})", 4);
    // The skipped element gets a choose and nothing more, and the next one is still numbered 2.
    // Built containers arrive whole, so x is not asked about. The scalar e is told to enter, but
    // has nothing inside, so neither take nor leave follows.
    const std::vector<std::string> expected = {
        "choose / object",
        "choose /.a/ array",
        "choose /.a/0/ object",
        "take /.a/0/ {\"x\":[1]}",
        "choose /.a/1/ array",
        "choose /.a/2/ scalar",
        "take /.a/2/ \"s\"",
        "choose /.a/3/ object",
        "take /.a/3/ {}",
        "leave /.a/",
        "choose /.b/ object",
        "choose /.b/.c/ scalar",
        "take /.b/.c/ null",
        "choose /.b/.d/ array",
        "take /.b/.d/ []",
        "leave /.b/",
        "choose /.e/ scalar",
        "leave /",
    };
    EXPECT_EQ(recorder.events, expected);

    Recorder skipping([](const JSONPicker::Path&, JSONPicker::Kind) { return Choice::skip; });
    // Five levels break the bound of 4 although none of them would be built.
    EXPECT_THROW(skipping.read(nested(5, "[", "]"), 4), std::invalid_argument);
    EXPECT_THROW(skipping.read("[1,}", 4), nlohmann::json::parse_error);
    // A second value after the first is refused, even though the first was complete.
    EXPECT_THROW(skipping.read("[] []", 4), nlohmann::json::parse_error);
    // The three failed reads share one recorder: each asked once about the root, and skipping it
    // gave no take or leave.
    EXPECT_EQ(skipping.events, (std::vector<std::string>{"choose / array", "choose / array", "choose / array"}));
}
