/*
 * Draws the view in the deployed themes, saves the pictures and checks a few things about them
 * that a program can judge. Each picture from the shared helper goes through the same steps:
 * theme, state, resize to the size hint, grab, save, compare sizes. Most tests add little to that
 * and leave the rest to the eye. The emoji and right-to-left tests also count or locate pixels by
 * colour, the latter with a theme whose colours tell the parts of a candidate apart.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/tests/DeployedFrontend.h"
#include "TOVICore/Features/QuickMenu.h"

#include <gtest/gtest.h>

using namespace tovi;
using Candidate = PanelState::Candidate;

namespace {

// The layout is set after the theme is read, so it replaces whatever the deployed configuration
// chose.
PanelTheme deployedTheme(bool dark, PanelTheme::Layout layout = PanelTheme::Layout::linear) {
    PanelTheme theme(test::deployedFrontend(), dark);
    theme.layout = layout;
    return theme;
}

// Draws the state as the settings previews do and saves the picture.
QImage shoot(const PanelTheme& theme, const PanelState& state, const std::string& name) {
    CandidateView view;
    // Keeps the area outside the panel's rounded corners transparent in the picture.
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.setForcePreedit(true);
    view.setTheme(theme);
    view.setState(state);
    // Comes after the theme and state, because the hint is computed from both.
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage();
    test::saveScreenshot(image, name);
    // The image counts device pixels and the view logical ones, so this holds at a device pixel
    // ratio of 1.
    EXPECT_EQ(QSizeF(image.size()), view.fittingContentSize().toSize().toSizeF()) << name;
    return image;
}

// The user directory is a path beside the test binary, not the real one, so that personal symbol
// files don't change the pictures.
QuickMenu::Symbols shippedSymbols() {
    return QuickMenu::Symbols::load(TOVIPaths(test::binaryDir() / "no-user-dir", std::nullopt, test::sharedSupport()));
}

} // namespace

TEST(CandidateViewScreenshots, SampleInTheDeployedThemes) {
    for (const bool dark : {false, true}) {
        for (const PanelTheme::Layout layout : {PanelTheme::Layout::linear, PanelTheme::Layout::stacked}) {
            const std::string name = "sample-" + layout.rawValue() + (dark ? "-dark" : "-light");
            const QImage image = shoot(deployedTheme(dark, layout), PanelState::sample(), name);
            // The shape shows that the layout took effect: stacked candidates make a picture
            // taller than half its width, a single row one more than three times as wide as it is
            // high.
            if (layout == PanelTheme::Layout::stacked) EXPECT_GT(image.height(), image.width() / 2) << name;
            else EXPECT_GT(image.width(), 3 * image.height()) << name;
        }
    }
}

TEST(CandidateViewScreenshots, BusyStatusTitleHeroAndParagraph) {
    PanelState busy;
    busy.status = "正在润色…";
    busy.busy = true;
    busy.statusBadge = "AI";
    busy.statusHint = "Esc 取消";
    shoot(deployedTheme(false), busy, "busy-light");
    shoot(deployedTheme(true), busy, "busy-dark");

    // The selection is an offset and a length, so {0, 5} covers all five letters of "fanyi".
    PanelState hero("fanyi", {0, 5},
                    {{"1", "翻译", "", std::nullopt}, {"2", "反义", "", std::nullopt}, {"3", "范一", "", std::nullopt}}, 0,
                    0, true, std::nullopt, "AI 处理   按数字选择 · Esc 返回", PanelState::Presentation::candidates, true);
    hero.hero = PanelState::Hero{"翻译成英文", "中英互译", "sparkles", "Tab"};
    shoot(deployedTheme(false), hero, "hero-light");
    shoot(deployedTheme(true), hero, "hero-dark");

    std::string text;
    // Twelve copies of the sentence make one candidate long enough to fold over several lines,
    // next to a second one that is short.
    for (int i = 0; i < 12; ++i) text += "输入法把拼音变成汉字，候选面板把长句子折成几行显示。";
    PanelState paragraph("", {}, {{"1", text, "润色", std::nullopt}, {"2", "较短的第二段。", "", std::nullopt}}, 0, 0,
                         true, std::nullopt, std::nullopt, PanelState::Presentation::paragraphs, false);
    shoot(deployedTheme(false), paragraph, "paragraph-light");
}

TEST(CandidateViewScreenshots, QuickMenuBoards) {
    QuickMenu::Board grid(QuickMenu::Board::Style::grid, shippedSymbols().categories);
    // Category 2 is the third one, so the test stops here if fewer were loaded.
    ASSERT_GE(grid.categories.size(), 3u);
    grid.category = 2;  // maths: more rows than fit
    grid.highlighted = 14;
    // Called last, since it has to work from the category and highlight set just above.
    grid.revealHighlight();
    shoot(deployedTheme(false), PanelState(grid), "grid-board-light");
    shoot(deployedTheme(true), PanelState(grid), "grid-board-dark");

    QuickMenu::Symbols::Category addresses{"A", "地址", std::nullopt,
                                           {"北京市海淀区中关村大街 1 号", "上海市浦东新区世纪大道 100 号"}};
    QuickMenu::Symbols::Category replies{"B", "常用回复", std::nullopt, {}};
    for (const char* reply : {"好的，收到。", "稍等，我马上处理。", "谢谢！", "明天上午给你回复。", "没问题。", "我在开会，稍后联系。",
                              "已经发到你的邮箱了。", "辛苦了！", "周末愉快！", "请把文件再发一遍。", "这个方案可以。",
                              "我们电话聊吧。"})
        replies.items.push_back(reply);
    QuickMenu::Board list(QuickMenu::Board::Style::list, {addresses, replies});
    list.category = 1;
    // Index 10 is the eleventh of the twelve replies, close to the end of the list.
    list.highlighted = 10;
    list.revealHighlight();
    shoot(deployedTheme(false), PanelState(list), "list-board-light");
}

// Emoji draw in colour (the colour emoji font), on the quick menu's emoji board
// and among candidates, not as empty boxes.
TEST(CandidateViewScreenshots, EmojiInColour) {
    // Counts nearly opaque, strongly coloured pixels with a hue from 30 to 60, orange to yellow.
    // Glyphs drawn in a grey text colour have no saturation and add nothing. The highlight's red
    // (182, 64, 50) is saturated enough at about 185, but its hue of about 6 keeps it out.
    const auto colourful = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                // Yellow faces and red hearts; the themes' own colours are greys and one red.
                if (color.alpha() > 200 && color.hsvSaturation() > 150 && color.hsvHue() >= 30 && color.hsvHue() <= 60) ++count;
            }
        return count;
    };
    const QuickMenu::Symbols emojis =
        QuickMenu::Symbols::loadEmojis(TOVIPaths(test::binaryDir() / "no-user-dir", std::nullopt, test::sharedSupport()));
    // Without categories there would be no emoji to count, and the test would blame the font.
    ASSERT_FALSE(emojis.categories.empty());
    QuickMenu::Board board(QuickMenu::Board::Style::grid, emojis.categories);
    board.highlighted = 3;
    for (const bool dark : {false, true}) {
        const QImage image = shoot(deployedTheme(dark), PanelState(board), dark ? "emoji-board-dark" : "emoji-board-light");
        EXPECT_GT(colourful(image), 500) << "yellow faces";
    }

    PanelState candidates("xiao", {0, 4},
                          {{"1", "😀", "", std::nullopt}, {"2", "笑😂", "", std::nullopt}, {"3", "🥰", "", std::nullopt},
                           {"4", "微笑🙂", "表情", std::nullopt}, {"5", "👍", "", std::nullopt}},
                          1, 0, true, std::nullopt, std::nullopt, PanelState::Presentation::candidates, false);
    const QImage image = shoot(deployedTheme(false), candidates, "emoji-candidates-light");
    // The bar is lower than for the board because just five candidates are on show.
    EXPECT_GT(colourful(image), 300);
}

// A right-to-left candidate keeps the panel's order: label, candidate, then its
// comment after it on the right, whatever the script of the comment; the
// candidate's own letters still run from right to left.
TEST(CandidateViewScreenshots, RightToLeftCandidatesKeepTheirCommentAfterThem) {
    // The page mixes directions on purpose: right-to-left text with a Chinese comment, with a
    // right-to-left comment, left-to-right text with a right-to-left comment, and letters with
    // digits before a Latin comment.
    const std::vector<Candidate> page{{"1", "مرحبا", "问候", std::nullopt},
                                      {"2", "שלום", "שלום עליכם", std::nullopt},
                                      {"3", "你好", "مرحبا", std::nullopt},
                                      {"4", "سلام 123", "hi", std::nullopt}};
    for (const bool dark : {false, true}) {
        for (const PanelTheme::Layout layout : {PanelTheme::Layout::linear, PanelTheme::Layout::stacked}) {
            const PanelState state("marhaba", {0, 7}, page, 0, 0, true, std::nullopt, std::nullopt,
                                   PanelState::Presentation::candidates, false);
            shoot(deployedTheme(dark, layout), state,
                  "rtl-candidates-" + layout.rawValue() + (dark ? "-dark" : "-light"));
        }
    }

    // Each candidate alone, in every arrangement, its text red and its comment
    // blue: every blue column lies right of every red one.
    PanelTheme coded = deployedTheme(false, PanelTheme::Layout::stacked);
    coded.candidateTextColor = coded.hilitedCandidateTextColor = {1, 0, 0, 1};
    // Highlighted and plain colours are set alike, because the lone candidate is the highlighted
    // one and would otherwise lose its code colours.
    coded.commentTextColor = coded.hilitedCommentTextColor = {0, 0, 1, 1};
    // On a white ground the blended edges of the letters stay between white and the code colour,
    // so the thresholds below can drop them.
    coded.hilitedCandidateBackColor = coded.backColor = {1, 1, 1, 1};
    // Returns the leftmost and rightmost matching columns, both inclusive. Matches in columns 25,
    // 12 and 40 give {12, 40}. With no match the range stays {width, -1}, which the assertions
    // below catch by the negative end.
    const auto columns = [](const QImage& image, auto test) {
        std::pair<int, int> range{image.width(), -1};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (test(image.pixelColor(x, y))) range = {std::min(range.first, x), std::max(range.second, x)};
        return range;
    };
    for (const auto presentation : {PanelState::Presentation::candidates, PanelState::Presentation::list,
                                    PanelState::Presentation::row, PanelState::Presentation::grid}) {
        for (const Candidate& candidate : page) {
            // One candidate per picture, so a neighbour's text can't land to the right of this
            // one's comment.
            const PanelState state("", {}, {candidate}, 0, 0, true, std::nullopt, std::nullopt, presentation, false);
            CandidateView view;
            view.setTheme(coded);
            view.setState(state);
            view.resize(view.sizeHint());
            const QImage image = view.grab().toImage();
            // Pure red over white passes once it covers about 65% of a pixel: at 0.65 the green
            // and blue left over are 255 × 0.35, about 89.
            const auto red = columns(image, [](const QColor& c) { return c.red() > 160 && c.green() < 90 && c.blue() < 90; });
            const auto blue = columns(image, [](const QColor& c) { return c.blue() > 160 && c.red() < 90 && c.green() < 90; });
            // Both colours must be present first. A missing comment would leave blue starting at
            // the image width, and the comparison would pass without showing anything.
            ASSERT_GE(red.second, 0) << candidate.text;
            ASSERT_GE(blue.second, 0) << candidate.text;
            EXPECT_GT(blue.first, red.second) << candidate.text << " → " << candidate.comment << " " << int(presentation);
        }
    }
}
