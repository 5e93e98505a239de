/*
 * Checks the view's layout, drawing and input handling in small states built by hand. A test sets
 * a theme, limits and a state, then reads the geometry through the inspector, which lays the view
 * out on demand, or grabs an image and looks at single pixels. Input tests send Qt events straight
 * to the view and record what its callbacks receive. Expected positions are written as sums of the
 * view's spacings, so a changed spacing has to be changed here as well. References taken from the
 * inspector follow the view, so values needed after the next change are copied.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/QtColor.h"
#include "TOVIPanel/tests/CandidateViewInspector.h"
#include "TOVIPanel/tests/DeployedFrontend.h"
#include "TOVICore/Workspace/ConfigValue.h"
#include "TOVICore/tests/QuickMenuContent.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tovi;
using Candidate = PanelState::Candidate;
using Presentation = PanelState::Presentation;

namespace {

// Wraps the settings in an inline map, so "font_point: 14" is parsed as "style: {font_point: 14}".
// The false asks for the light variant.
PanelTheme theme(const std::string& style) {
    return PanelTheme(ConfigValue::parse("style: {" + style + "}"), false);
}

// Labels count from 1 while the highlight counts from 0. Comments and symbols are left out, so a
// test that needs them fills them in afterwards.
PanelState candidates(std::vector<std::string> texts, Presentation presentation = Presentation::candidates,
                      int highlighted = 0) {
    std::vector<Candidate> list;
    for (size_t i = 0; i < texts.size(); ++i) list.push_back({std::to_string(i + 1), texts[i], "", std::nullopt});
    return PanelState("", {}, list, highlighted, 0, true, std::nullopt, std::nullopt, presentation, false);
}

PanelState status(std::string text, bool busy) {
    PanelState state;
    state.status = std::move(text);
    state.busy = busy;
    return state;
}

QImage grab(CandidateView& view, QSize size) {
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.resize(size);
    return view.grab().toImage();
}

QImage grabFitting(CandidateView& view) { return grab(view, view.fittingContentSize().toSize()); }

double pixelSize(const QFont& font) { return font.pointSizeF() * 96 / 72; }

// Blending and premultiplied storage round each channel, so a difference of one step still counts
// as equal.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

} // namespace

TEST(CandidateView, StartsEmptyWithTheFallbackTheme) {
    CandidateView view;
    EXPECT_EQ(view.theme(), PanelTheme::fallback());
    EXPECT_EQ(view.state(), PanelState());
    EXPECT_FALSE(view.forcePreedit());
    EXPECT_TRUE(view.drawsBackground());
    EXPECT_EQ(view.maxContentWidth(), 0);
    EXPECT_EQ(view.maxRowWidth(), 0);
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(view.autoFillBackground());
    EXPECT_EQ(view.sizeHint(), view.fittingContentSize().toSize());
}

// The highlight is either filled, reaching out to the panel's edge, or a shape of its own inside
// it. The filled form keeps the borders as insets, {2, 2} here. In the other form these cases show
// 2 more across and 1 more down: borders 3 and 2 give {5, 3}, borders 2 and 2 give {4, 3}.
TEST(CandidateView, HighlightFormAndInsets) {
    struct Case {
        const char* name;
        std::string style;
        // Changes a state of two plain candidates, so that a case differs from the first in one
        // respect.
        std::function<void(PanelState&)> change;
        bool filled;
        QPointF insets;
    };
    const auto none = [](PanelState&) {};
    const Case cases[] = {
        {"thin borders", "border_width: 2, border_height: 2", none, true, {2, 2}},
        {"a wide border", "border_width: 3, border_height: 2", none, false, {5, 3}},
        {"a status", "border_width: 2, border_height: 2", [](PanelState& s) { s.status = "x"; }, false, {4, 3}},
        {"a hero", "border_width: 2, border_height: 2", [](PanelState& s) { s.hero = PanelState::Hero{"a", "", "", ""}; },
         false, {4, 3}},
        {"a board", "border_width: 2, border_height: 2",
         [](PanelState& s) { s.board = PanelState::Board{{"a"}, 0, 10, 3, 0, 1, "", {}}; }, false, {4, 3}},
        {"a list", "border_width: 2, border_height: 2", [](PanelState& s) { s.presentation = Presentation::list; }, false,
         {4, 3}},
        {"a title and preedit", "border_width: 2, border_height: 2",
         [](PanelState& s) {
             // Header lines above ordinary candidates leave the filled form alone, unlike the
             // status, hero, board and list cases.
             s.title = "t";
             s.preedit = "p";
         },
         true, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CandidateView view;
        view.setTheme(theme(c.style));
        PanelState state = candidates({"甲", "乙"});
        c.change(state);
        view.setState(state);
        CandidateViewInspector inspector(view);
        EXPECT_EQ(inspector.filledHighlight(), c.filled);
        EXPECT_EQ(inspector.insets(), c.insets);
    }
}

TEST(CandidateView, StatusLine) {
    CandidateView view;
    view.setTheme(theme("font_point: 14"));
    CandidateViewInspector inspector(view);

    PanelState busy = status("正在润色", true);
    busy.statusHint = "Esc 取消";
    busy.statusBadge = "AI";
    // The preedit and candidate are there to be dropped: with a status set, neither may show up in
    // the layout.
    busy.preedit = "ignored";
    busy.candidates = {{"1", "ignored", "", std::nullopt}};
    view.setState(busy);
    // Refers into the view, so the checks on it have to come before the next state is set.
    const TextLine& line = *inspector.preeditLine();
    // The hint joins the status in one line after three spaces, and keeps its own smaller font
    // there.
    EXPECT_EQ(line.text(), QStringLiteral("正在润色   Esc 取消"));
    EXPECT_DOUBLE_EQ(pixelSize(line.fontAt(0)), 11);
    EXPECT_DOUBLE_EQ(pixelSize(line.fontAt(line.length() - 1)), 10);
    EXPECT_EQ(inspector.busyIconRect().size(), QSizeF(13, 13));
    EXPECT_TRUE(inspector.items().empty());
    const QRectF badge = inspector.badgeRect();
    // From left to right the order is badge, busy icon, text.
    EXPECT_LT(badge.right(), inspector.busyIconRect().left());
    EXPECT_LT(inspector.busyIconRect().right(), inspector.preeditRect().left());
    const QSizeF size = view.fittingContentSize();
    // No candidates widen the panel here, so the status line alone fixes its width and height.
    EXPECT_DOUBLE_EQ(size.width(), inspector.preeditRect().right() + 0.9 * 6 + 10 + 5);
    EXPECT_DOUBLE_EQ(size.height(), inspector.preeditRect().bottom() + 3 + 7);

    // An empty status still gets a line, at the theme's full size of 14. Without the busy flag
    // there is no icon, and its rectangle is null.
    view.setState(status("", false));
    EXPECT_DOUBLE_EQ(pixelSize(inspector.preeditLine()->fontAt(0)), 14);
    EXPECT_TRUE(inspector.busyIconRect().isNull());
}

TEST(CandidateView, PreeditAndTitle) {
    CandidateView view;
    CandidateViewInspector inspector(view);
    PanelState state = PanelState::sample();
    view.setState(state);
    EXPECT_FALSE(inspector.preeditLine()) << "the shipped theme puts the preedit inline";
    // Turning this on must lay the view out again, as the state itself hasn't changed since the
    // last check.
    view.setForcePreedit(true);
    ASSERT_TRUE(inspector.preeditLine());
    // A copy, because the same accessor returns the title's rectangle once a title is set.
    const QRectF preedit = inspector.preeditRect();
    EXPECT_EQ(inspector.preeditLine()->text(), QStringLiteral("zhi neng ti"));

    state.title = "AI 处理";
    view.setState(state);
    EXPECT_EQ(inspector.preeditLine()->text(), QStringLiteral("AI 处理"));
    // The title takes over as the last header line, 8 below the preedit's bottom edge.
    EXPECT_DOUBLE_EQ(inspector.preeditRect().top(), preedit.bottom() + 4 + 2 + 2);

    PanelState only;
    only.preedit = "ni";
    view.setState(only);
    // With nothing below it, the preedit is followed by just the bottom inset, and the height is
    // rounded up to a whole number.
    EXPECT_DOUBLE_EQ(view.fittingContentSize().height(), std::ceil(inspector.preeditRect().bottom() + inspector.insets().y()));
}

TEST(CandidateView, RowsWrapAndLongCandidatesShorten) {
    CandidateView view;
    CandidateViewInspector inspector(view);
    view.setState(candidates({"第一个候选词", "第二个候选词", "第三个候选词", "第四个候选词"}));
    // A copy of the single-row layout, while the list read after the width limit below is a
    // reference to the new one.
    const auto unlimited = inspector.items();
    EXPECT_EQ(unlimited[3].rect.top(), unlimited[0].rect.top());

    view.setMaxContentWidth(300);
    const auto& wrapped = inspector.items();
    ASSERT_EQ(wrapped.size(), 4u);
    // Finds the first item that sits lower than the first row, whichever candidate that is with
    // the fonts at hand.
    const auto firstOfRow = std::find_if(wrapped.begin(), wrapped.end(),
                                         [&](const auto& item) { return item.rect.top() > wrapped[0].rect.top(); });
    ASSERT_NE(firstOfRow, wrapped.end());
    // A wrapped row starts again at the left inset, 4 below the row above it.
    EXPECT_EQ(firstOfRow->rect.left(), inspector.insets().x());
    EXPECT_EQ(firstOfRow->rect.top(), wrapped[0].rect.top() + 4 + wrapped[0].rect.height());

    // With a short row limit the wider maxRowWidth takes over.
    view.setMaxRowWidth(2000);
    // The limit is 300 already, so what keeps the nine short candidates in one row is the row
    // width of 2000.
    view.setMaxContentWidth(300);
    view.setState(candidates({"一", "二", "三", "四", "五", "六", "七", "八", "九"}));
    EXPECT_EQ(inspector.items().back().rect.top(), inspector.items().front().rect.top());

    // The label and symbol leave less than 40 points: the text keeps 40.
    PanelState symbol = candidates({"一段很长很长很长很长的候选文字"});
    // A long label and a symbol use up most of the 200 allowed, which squeezes the text down to
    // its minimum.
    symbol.candidates[0].label = "很长的标签很长的标签很长的标签";
    symbol.candidates[0].symbol = "sparkles";
    // Switched off again, or the wider row limit of 2000 would leave room for the whole text.
    view.setMaxRowWidth(0);
    view.setMaxContentWidth(200);
    view.setState(symbol);
    const auto& shortened = inspector.items()[0];
    EXPECT_TRUE(shortened.line.text().endsWith(QStringLiteral("…")));
    EXPECT_LE(shortened.textSize.width(), 40);
    // The lower bound makes sure that some text is left before the ellipsis: the cut drops whole
    // characters, so the result may fall short of 40 but not far.
    EXPECT_GE(shortened.textSize.width(), 25);
}

TEST(CandidateView, Paragraphs) {
    std::string sentence;
    // 60 sentences of 12 characters make 720, too long for even the eight lines of the highlighted
    // paragraph.
    for (int i = 0; i < 60; ++i) sentence += "这是一段很长的段落文字。";
    CandidateView view;
    CandidateViewInspector inspector(view);
    PanelState state = candidates({sentence, sentence}, Presentation::paragraphs, 0);
    state.candidates[1].comment = "注释";
    view.setState(state);
    const auto& items = inspector.items();
    ASSERT_EQ(items.size(), 2u);
    // The first line is kept apart from the rest, so eight lines are one plus seven and two lines
    // are one plus one.
    EXPECT_EQ(items[0].moreLines.size(), 7u);  // highlighted: eight lines
    EXPECT_EQ(items[1].moreLines.size(), 1u);  // the others: two
    EXPECT_TRUE(items[0].moreLines.back().text().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(items[1].moreLines.back().text().endsWith(QStringLiteral("…")));
    // In paragraphs the comment is laid out as a tag, which shares the first line with the text.
    EXPECT_TRUE(items[1].tagLine);
    EXPECT_TRUE(items[0].labelLine);
    EXPECT_LE(items[0].textSize.width(), 560);
    const double h = inspector.lineHeight();
    EXPECT_DOUBLE_EQ(items[1].textSize.height(), h + (h + 2));
    // The tag's room shortens the first line.
    EXPECT_LT(items[1].line.width(), items[0].line.width());
}

// Cells of a grid stand in two columns, 132 wide and 4 apart, so the third one falls under the
// first. The rest of the test follows the menu button, which sits to the right of a row but below
// a list, and checks that the content grows to hold it.
TEST(CandidateView, GridCellsAndMenuButtons) {
    CandidateView view;
    CandidateViewInspector inspector(view);
    view.setState(candidates({"甲", "乙", "丙"}, Presentation::grid));
    const auto& grid = inspector.items();
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0].rect.width(), 132);
    EXPECT_EQ(grid[1].rect.left(), grid[0].rect.right() + 4);
    EXPECT_EQ(grid[2].rect.left(), grid[0].rect.left());
    EXPECT_EQ(grid[2].rect.top(), grid[0].rect.bottom() + 4);
    // A state that doesn't ask for the button has a null frame for it.
    EXPECT_TRUE(view.menuButtonFrame().isNull());

    PanelState row = candidates({"甲", "乙"});
    row.showsMenuButton = true;
    view.setState(row);
    const QRectF rowButton = view.menuButtonFrame();
    const auto& rowItems = inspector.items();
    EXPECT_EQ(rowButton.left(), rowItems.back().rect.right() + 2);
    // The button is 26 wide unless the row is lower than that, in which case it takes the row's
    // height.
    EXPECT_EQ(rowButton.width(), std::min(18.0 + 8, rowItems[0].rect.height()));
    EXPECT_DOUBLE_EQ(rowButton.center().y(), rowItems[0].rect.center().y());
    EXPECT_EQ(view.fittingContentSize().width(), std::ceil(rowButton.right() + inspector.insets().x()));

    // Sound behaviour: the button never pulls the content in under a wider hero card or title.
    PanelState heroRow = row;
    heroRow.hero = PanelState::Hero{"翻译成英文", "中英互译", "sparkles", "Tab"};
    heroRow.title = "AI 处理   按数字选择 · Esc 返回";
    view.setState(heroRow);
    const QRectF card = view.heroFrame();
    // The fixed spaces add up to 86, and the title, detail and key widths, each rounded up, come
    // on top.
    const double cardNeeds = 10 + 18 + 8 + std::ceil(inspector.heroTitleWidth()) + std::ceil(inspector.heroDetailWidth()) +
                             10 + 18 + std::ceil(inspector.heroKeyWidth()) + 14 + 8;
    // A lower bound, as the card may also be stretched to the width of the content around it.
    EXPECT_GE(card.width(), cardNeeds);
    EXPECT_GE(view.fittingContentSize().width(), inspector.preeditRect().right());
    EXPECT_GE(view.fittingContentSize().width(), card.right() + inspector.insets().x());

    PanelState bareHero;
    bareHero.hero = PanelState::Hero{"润色", "", "sparkles", ""};
    view.setState(bareHero);
    // With neither detail nor key the fixed part is 76, not 86: the gap of 10 goes away along with
    // the detail.
    EXPECT_EQ(view.heroFrame().width(), 10 + 18 + 8 + std::ceil(inspector.heroTitleWidth()) + 18 + 14 + 8);
    EXPECT_EQ(view.heroFrame().top(), inspector.insets().y());

    // The same candidates as a list: the button becomes a square of 22, 3 below the last row, and
    // now sets the height of the content instead of its width.
    row.presentation = Presentation::list;
    view.setState(row);
    const QRectF listButton = view.menuButtonFrame();
    const auto& listItems = inspector.items();
    EXPECT_EQ(listButton.size(), QSizeF(22, 22));
    EXPECT_EQ(listButton.top(), listItems.back().rect.bottom() + 3);
    EXPECT_EQ(view.fittingContentSize().height(), std::ceil(listButton.bottom() + inspector.insets().y()));
}

TEST(CandidateView, BoardSizesAtFontPoint16) {
    CandidateView view;
    view.setTheme(theme("font_point: 16"));
    CandidateViewInspector inspector(view);
    QuickMenu::Board grid(QuickMenu::Board::Style::grid, {test::menuTab("a", 45)});
    view.setState(PanelState(grid));
    const auto& tabs = inspector.tabItems();
    ASSERT_EQ(tabs.size(), 1u);
    // The first character belongs to the key and the last to the name, which have different sizes
    // within one line. The tolerance covers the conversion from points to pixels.
    EXPECT_NEAR(pixelSize(tabs[0].line.fontAt(0)), 9.28, 1e-9);
    EXPECT_NEAR(pixelSize(tabs[0].line.fontAt(tabs[0].line.length() - 1)), 11.84, 1e-9);
    const auto& cells = inspector.items();
    // 45 items fill five rows of ten at most, and three rows are on show, so 30 cells are laid
    // out.
    ASSERT_EQ(cells.size(), 30u);
    EXPECT_EQ(cells[0].rect.size(), QSizeF(32, 32));
    EXPECT_EQ(cells[1].rect.left(), cells[0].rect.right() + 2);
    EXPECT_DOUBLE_EQ(pixelSize(cells[0].cornerHint->fontAt(0)), 9);
    EXPECT_EQ(cells[0].cornerHint->text(), QStringLiteral("Q"));
    EXPECT_DOUBLE_EQ(pixelSize(inspector.hintLine()->fontAt(0)), 10);
    EXPECT_EQ(cells[0].rect.top(), inspector.insets().y() + tabs[0].rect.height() + 8);
    const auto thumb = inspector.scrollThumb();
    ASSERT_TRUE(thumb);
    // The grid is 338 wide: ten cells of 32 and nine gaps of 2. The scroll track starts 6 to the
    // right of it.
    EXPECT_DOUBLE_EQ(thumb->first.left(), inspector.insets().x() + 338 + 6);

    QuickMenu::Board list(QuickMenu::Board::Style::list, {test::menuTab("b", 3)});
    view.setState(PanelState(list));
    const auto& rows = inspector.items();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(pixelSize(rows[0].labelLine->fontAt(0)), 11.2, 1e-9);
    EXPECT_EQ(rows[0].rect.width(), 360);
    EXPECT_EQ(rows[0].rect.height(), inspector.lineHeight() + 10);
    // All three rows fit, so there is nothing to scroll and no thumb.
    EXPECT_FALSE(inspector.scrollThumb());
}

// Every key hint of a grid, "," "." and "/" as well as the letters, sits on a
// key cap in its cell's corner with its ink centred on the cap.
TEST(CandidateView, GridKeyHintsAreLabels) {
    CandidateView view;
    CandidateViewInspector inspector(view);
    QuickMenu::Board grid(QuickMenu::Board::Style::grid, {test::menuTab("a", 30)});
    view.setState(PanelState(grid));
    const auto& cells = inspector.items();
    ASSERT_EQ(cells.size(), 30u);
    // The first cell's offset is the measure for the others, so a cap that moves with the width of
    // its letter fails.
    const QPointF capOffset = cells[0].cornerHintCap.center() - cells[0].rect.topLeft();
    int punctuation = 0;
    for (const auto& cell : cells) {
        ASSERT_TRUE(cell.cornerHint);
        const QString key = cell.cornerHint->text();
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(cell.cornerHintCap.center() - cell.rect.topLeft(), capOffset);
        EXPECT_EQ(cell.cornerHintCap.height(), cells[0].cornerHintCap.height());
        // The tight rectangle is relative to the baseline origin, so it is moved to where the hint
        // is drawn. Ink is measured, not the line box, because a comma or full stop sits low in
        // its line and would look off centre if the box were centred.
        const QRectF ink = QFontMetricsF(cell.cornerHint->fontAt(0)).tightBoundingRect(key).translated(cell.cornerHintOrigin);
        EXPECT_NEAR(ink.center().x(), cell.cornerHintCap.center().x(), 0.01);
        EXPECT_NEAR(ink.center().y(), cell.cornerHintCap.center().y(), 0.01);
        EXPECT_TRUE(cell.cornerHintCap.contains(ink));
        punctuation += key == u"," || key == u"." || key == u"/";
    }
    // Makes sure that the loop really came across the low-sitting marks.
    EXPECT_EQ(punctuation, 3);
}

TEST(CandidateView, BoardTabsThumbAndHint) {
    CandidateView view;
    CandidateViewInspector inspector(view);
    // Three of nine rows are on show, starting at row 6, so the view is scrolled to the end. There
    // are no cells yet, just the numbers the thumb is computed from.
    PanelState::Board board{{}, 0, 10, 3, 6, 9, "", {}};
    for (int i = 0; i < 11; ++i) board.tabs.push_back("t" + std::to_string(i));
    PanelState state;
    state.board = board;
    view.setState(state);
    const auto labels = inspector.tabLabels();
    // Eleven tabs are one more than there are digit keys: the first nine get 1 to 9, the tenth
    // gets 0 and the last has no key in front of its name.
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0], QStringLiteral("1 t0"));
    EXPECT_EQ(labels[8], QStringLiteral("9 t8"));
    EXPECT_EQ(labels[9], QStringLiteral("0 t9"));
    EXPECT_EQ(labels[10], QStringLiteral("t10"));
    // An empty hint text gives no line at all.
    EXPECT_FALSE(inspector.hintLine());

    const auto thumb = inspector.scrollThumb();
    ASSERT_TRUE(thumb);
    const auto& [track, knob] = *thumb;
    // The knob takes the visible share, 3 of 9 rows. Its top is at row 6 of 9, so it ends exactly
    // where the track does.
    EXPECT_DOUBLE_EQ(knob.height(), track.height() / 3);
    EXPECT_DOUBLE_EQ(knob.bottom(), track.bottom());
    // The cells start below the tab strip even without cells; the grid keeps its height.
    EXPECT_DOUBLE_EQ(track.height(), 3 * std::ceil(1.95 * 17) + 4);

    // Sound behaviour: no columns shows the cells in one; no rows gives no height.
    state.board = PanelState::Board{{}, 0, 0, 0, 0, 0, "", {}};
    state.candidates = {{"", "x", "", std::nullopt}, {"", "y", "", std::nullopt}};
    view.setState(state);
    ASSERT_EQ(inspector.items().size(), 2u);
    EXPECT_EQ(inspector.items()[1].rect.left(), inspector.items()[0].rect.left());
    EXPECT_GE(view.fittingContentSize().height(), 0);
    EXPECT_FALSE(inspector.scrollThumb());
}

// The inspector plants content size, insets and form directly, so the expected paths follow from
// round numbers and not from fonts.
TEST(CandidateView, HighlightRadiiAndBleed) {
    CandidateView view;
    PanelTheme themed = PanelTheme::fallback();
    themed.cornerRadius = 12;
    themed.hilitedCornerRadius = 6;
    view.setTheme(themed);
    CandidateViewInspector inspector(view);
    const QRectF rect(10, 10, 50, 20);
    const auto rounded = [](const QRectF& r, double radius) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        return path;
    };
    // The highlight runs parallel to the panel's corner: the corner radius of 12 less the inset of
    // 2 gives 10, which is more than the theme's 6.
    EXPECT_EQ(inspector.highlightPath({100, 40}, {3, 2}, false, rect), rounded(rect, 10));
    themed.hilitedCornerRadius = 5;
    view.setTheme(themed);
    // Here 12 less 8 is 4, below the theme's 5, so the theme's radius stands.
    EXPECT_EQ(inspector.highlightPath({100, 40}, {8, 8}, false, rect), rounded(rect, 5));

    themed.configuredHilitedCornerRadius = 6;
    view.setTheme(themed);
    // Its right edge is at 98, which is the content width of 100 less the inset of 2.
    const QRectF edge(2, 2, 96, 20);  // on the left, top and right insets, well above the bottom
    // Sides that touch an inset are pushed 14 past the content, the corner radius of 12 and 2
    // more, so their rounded corners fall outside the panel.
    const double bleed = 12 + 2;
    // This runs from -14 to 114 across and from -14 to 22 down. The bottom stays at 22, as it
    // touches no inset.
    const QRectF bled(-bleed, -bleed, 100 + 2 * bleed, 22 + bleed);
    // Once a radius is configured explicitly, the filled form uses it as it is, 6 here.
    EXPECT_EQ(inspector.highlightPath({100, 60}, {2, 2}, true, edge), rounded(bled, 6));
}

TEST(CandidateView, PixelsOfTheSample) {
    const PanelTheme light(test::deployedFrontend(), false);
    CandidateView view;
    view.setTheme(light);
    view.setForcePreedit(true);
    view.setState(PanelState::sample());
    const QSizeF fitting = view.fittingContentSize();
    const QImage image = grabFitting(view);
    EXPECT_EQ(QSizeF(image.size()), fitting);

    CandidateViewInspector inspector(view);
    const QRectF highlighted = inspector.items()[0].rect;
    // Two pixels in from the left edge at half height, where the fill is solid and neither the
    // rounded corners nor the text get in the way.
    EXPECT_EQ(image.pixelColor(QPoint(highlighted.left() + 2, highlighted.center().y())), QColor(182, 64, 50));
    const QColor back = toQColor(light.effectiveBackColor());
    const int middle = image.height() / 2;
    EXPECT_TRUE(near(image.pixelColor(1, middle), back));
    EXPECT_TRUE(near(image.pixelColor(image.width() - 2, middle), back));

    // A widget larger than its content draws the panel at its fitting size in the top left. Past
    // the panel's right and bottom edges the picture has to stay fully transparent.
    const QImage larger = grab(view, fitting.toSize() + QSize(40, 30));
    EXPECT_TRUE(near(larger.pixelColor(1, middle), back));
    for (const QPoint outside : {QPoint(fitting.width() + 1, middle), QPoint(5, fitting.height() + 1),
                                 QPoint(larger.width() - 1, larger.height() - 1)})
        EXPECT_EQ(larger.pixelColor(outside).alpha(), 0);

    PanelTheme bordered = light;
    // Pure blue doesn't occur in the theme's background, so a blue first column can come from
    // nothing but the border.
    bordered.borderColor = {0, 0, 1, 1};
    view.setTheme(bordered);
    const QColor border = grabFitting(view).pixelColor(0, middle);
    EXPECT_GE(border.blue(), 250);
    EXPECT_LE(border.red(), 5);
    EXPECT_GE(border.alpha(), 250);
    // Back to the shipped theme, so that the same pixel can be read without the blue border.
    view.setTheme(light);
    EXPECT_LT(grabFitting(view).pixelColor(0, middle).alpha(), 200);  // only the fill's half pixel
}

TEST(CandidateView, TranslucentBackgroundAlpha) {
    PanelTheme translucent = PanelTheme::fallback();
    translucent.translucency = true;
    translucent.alpha = 0.9;
    translucent.backColor.alpha = 1;
    CandidateView view;
    view.setTheme(translucent);
    view.setState(status("状态", false));
    const QImage image = grabFitting(view);
    // The background colour is opaque, so the transparency comes from the translucent mode and the
    // theme's alpha of 0.9. The result of 0.648 is 0.9 × 0.72. The tolerance is a little over one
    // step of an 8-bit channel, 1/255 or about 0.0039.
    EXPECT_NEAR(image.pixelColor(3, image.height() / 2).alphaF(), 0.648, 0.005);

    view.setDrawsBackground(false);
    // The same spot, left of the text, is empty once the background is off, which shows that the
    // alpha above was the background's.
    EXPECT_EQ(grabFitting(view).pixelColor(3, image.height() / 2).alpha(), 0);
}

// Wheel movement scrolls rows on a board and turns pages elsewhere. Clicks go to whatever lies
// under the pointer: tab, cell, menu button or hero. Events are sent directly and handled before
// the call returns, so the recorded calls can be read at once.
TEST(CandidateView, WheelAndClicks) {
    CandidateView view;
    std::vector<int> rows;
    std::vector<bool> pages;
    std::vector<std::string> calls;
    view.onScrollRows = [&](int n) { rows.push_back(n); };
    view.onPage = [&](bool forward) { pages.push_back(forward); };
    view.onMenu = [&] { calls.push_back("menu"); };
    view.onSelect = [&](int i) { calls.push_back("select " + std::to_string(i)); };
    view.onTab = [&](int i) { calls.push_back("tab " + std::to_string(i)); };
    view.onHero = [&] { calls.push_back("hero"); };
    CandidateViewInspector inspector(view);
    // A mouse wheel reports angles and a touchpad pixels, so a test passes one of them and leaves
    // the other null.
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&view, &event);
    };
    const auto click = [&](QPointF point) {
        // A release alone counts as a click, with no press before it.
        QMouseEvent event(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };

    view.setState(PanelState(QuickMenu::Board(QuickMenu::Board::Style::grid, {test::menuTab("a", 45)})));
    wheel({}, {0, 120});
    // An angle counts a tenth, so a notch of 120 adds 12. A row needs 24, which the second notch
    // reaches; the sum then drops to 0.
    EXPECT_EQ(inspector.wheelAccumulator(), 12);
    EXPECT_TRUE(rows.empty());
    wheel({}, {0, 120});
    EXPECT_EQ(rows, std::vector<int>{-1});
    EXPECT_EQ(inspector.wheelAccumulator(), 0);
    wheel({0, -30}, {});
    EXPECT_EQ(rows, (std::vector<int>{-1, 1}));
    // Pixels count in full. -30 is one row of -24 with -6 left over, and the remainder is kept, so
    // that -18 more completes the next row.
    EXPECT_EQ(inspector.wheelAccumulator(), -6);
    wheel({0, -18}, {});
    EXPECT_EQ(rows, (std::vector<int>{-1, 1, 1}));
    EXPECT_EQ(inspector.wheelAccumulator(), 0);

    const QRectF tab = inspector.tabRects()[0];
    click(tab.topLeft());
    const QRectF cell = inspector.items()[11].rect;
    click(cell.center());
    // Half a pixel inside the corner still hits the cell. The two clicks exactly on its right and
    // bottom edges land in the gap and add no call.
    click(QPointF(cell.right() - 0.5, cell.bottom() - 0.5));
    click(QPointF(cell.right(), cell.center().y()));  // right and bottom edges are outside
    click(QPointF(cell.center().x(), cell.bottom()));
    EXPECT_EQ(calls, (std::vector<std::string>{"tab 0", "select 11", "select 11"}));

    calls.clear();
    PanelState menu = candidates({"甲", "乙"});
    menu.showsMenuButton = true;
    view.setState(menu);
    const QRectF button = view.menuButtonFrame();
    // The button takes clicks up to 2 beyond its right edge; at 3 the click is lost.
    click(QPointF(button.right() + 2, button.center().y()));
    click(QPointF(button.right() + 3, button.center().y()));
    const QRectF last = inspector.items().back().rect;
    click(QPointF(last.left() + 1, last.bottom() - 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"menu", "select 1"}));

    // Without a board the same wheel turns pages, and it takes a longer turn: 360 is still too
    // little and 420 is enough.
    wheel({}, {0, 360});
    EXPECT_TRUE(pages.empty());
    wheel({}, {0, 420});
    wheel({}, {0, -420});
    // With both axes moving, the larger one decides. The -420 across beats the 400 down, so the
    // callback gets false, although 400 has the opposite sign.
    wheel({}, {-420, 400});
    EXPECT_EQ(pages, (std::vector<bool>{true, false, false}));

    calls.clear();
    PanelState hero = candidates({"甲"});
    hero.hero = PanelState::Hero{"翻译", "中英互译", "character.bubble", "Tab"};
    view.setState(hero);
    click(view.heroFrame().center());
    EXPECT_EQ(calls, std::vector<std::string>{"hero"});

    // Calling an empty std::function throws, so the view has to check its callbacks before it uses
    // them.
    CandidateView silent;
    silent.setState(menu);
    silent.fittingContentSize();
    QMouseEvent event(QEvent::MouseButtonRelease, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&silent, &event);  // no callbacks: nothing happens
}

TEST(CandidateView, OnlyRealChangesLayOutAndRepaint) {
    CandidateView view;
    view.setState(PanelState::sample());
    view.show();
    int paints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            // Passes the event on, so the view still paints while it is being counted.
            return false;
        }
    } counter(paints);
    view.installEventFilter(&counter);
    view.resize(view.sizeHint());
    // Lets the paints from showing and resizing happen now, so that they don't count in the checks
    // below.
    QApplication::processEvents();
    CandidateViewInspector inspector(view);
    EXPECT_FALSE(inspector.needsLayoutPass());

    // An equal state must cost nothing, neither a layout nor a paint, because the host may send
    // the same state many times over.
    paints = 0;
    view.setState(PanelState::sample());
    EXPECT_FALSE(inspector.needsLayoutPass());
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);

    // 0 is the limit the view starts with, so setting it changes nothing; 500 does, and asks for a
    // new layout.
    view.setMaxContentWidth(0);
    EXPECT_FALSE(inspector.needsLayoutPass());
    view.setMaxContentWidth(500);
    EXPECT_TRUE(inspector.needsLayoutPass());
    // Runs the pending layout, so the flag is clear before the next change is judged.
    view.fittingContentSize();

    view.setDrawsBackground(false);
    // The background has no influence on positions, so switching it off repaints without a new
    // layout.
    EXPECT_FALSE(inspector.needsLayoutPass());
    QApplication::processEvents();
    EXPECT_GE(paints, 1);

    view.fittingContentSize();
    EXPECT_GT(inspector.cachedFonts(), 0);
    // A theme is taken as new even if it equals the old one: the layout is redone and the cached
    // fonts are dropped.
    view.setTheme(view.theme());
    EXPECT_TRUE(inspector.needsLayoutPass());
    EXPECT_EQ(inspector.cachedFonts(), 0);
    // The counter is declared after the view and so destroyed before it. The filter comes off
    // while both exist.
    view.removeEventFilter(&counter);
}

// A run of line breaks becomes a single space, whether it is a newline, a Windows pair, two
// newlines or U+2028. The text stays in one line, which the row's height relies on.
TEST(CandidateView, LineBreaksShowAsSpaces) {
    CandidateView view;
    view.setForcePreedit(true);
    CandidateViewInspector inspector(view);
    const std::pair<std::string, QString> cases[] = {
        {"here\nnewline", "here newline"},
        {"windows\r\nline", "windows line"},
        {"one\n\ntwo\u2028three", "one two three"},
        {"\nleading", " leading"},
    };
    for (const auto& [text, shown] : cases) {
        view.setState(candidates({text, "第二"}));
        // Label and text share one line here, hence the "1 " in front.
        EXPECT_EQ(inspector.items().front().line.text(), QStringLiteral("1 ") + shown) << text;
    }
    // An AI variant in paragraphs: the comment becomes a tag, the text one paragraph.
    PanelState variant("", {}, {{"1", "\n第一段。\n\n第二段。", "润色\n版", std::nullopt}}, 0, 0, true, std::nullopt,
                       std::nullopt, Presentation::paragraphs, false);
    view.setState(variant);
    EXPECT_EQ(inspector.items().front().line.text(), QStringLiteral("第一段。 第二段。"));
    EXPECT_EQ(inspector.items().front().tagLine->text(), QStringLiteral("润色 版"));
}

// A page far larger than the screen: only the rows and columns on the screen
// are laid out, and the content stays within the host's limits.
TEST(CandidateView, HugePagesKeepToTheScreen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; ++i) texts.push_back("候选" + std::to_string(i));
    struct Case {
        const char* name;
        Presentation presentation;
        PanelTheme::Layout layout;
        double maxWidth;  // 0: none
    };
    const Case cases[] = {
        {"stacked", Presentation::candidates, PanelTheme::Layout::stacked, 600},
        {"a row that wraps", Presentation::candidates, PanelTheme::Layout::linear, 600},
        {"a row without a limit", Presentation::row, PanelTheme::Layout::linear, 0},
        {"a grid", Presentation::grid, PanelTheme::Layout::linear, 600},
        {"paragraphs", Presentation::paragraphs, PanelTheme::Layout::linear, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CandidateView view;
        CandidateViewInspector inspector(view);
        PanelTheme t = PanelTheme::fallback();
        t.layout = c.layout;
        view.setTheme(t);
        view.setMaxContentWidth(c.maxWidth);
        view.setMaxRowWidth(c.maxWidth == 0 ? 0 : 900);
        view.setMaxContentHeight(500);
        // Index 3 is highlighted and the laid-out items begin with the first candidate, so an
        // item's position in the list is also its candidate's index.
        view.setState(candidates(texts, c.presentation, 3));
        const QSizeF size = view.fittingContentSize();
        const double screenWidth = QApplication::primaryScreen()->availableSize().width();
        EXPECT_LE(size.height(), 500);
        // The row width of 900 is the outer limit, since rows may grow past the 600 of the
        // content. With no limit set, the screen's width takes its place.
        EXPECT_LE(size.width(), c.maxWidth == 0 ? screenWidth : 900);
        // The upper limits alone would pass for an almost empty panel, so this asks that the space
        // is used as well.
        if (c.maxWidth == 0) EXPECT_GT(size.width(), screenWidth - 100) << "the row fills the screen";
        else EXPECT_GT(size.height(), 400) << "the rows fill the screen";
        const auto& items = inspector.items();
        ASSERT_FALSE(items.empty());
        // Layout work has to depend on what the screen holds, not on the 10,000 candidates.
        EXPECT_LT(items.size(), 500u);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].line.text().contains(QString::fromStdString(texts[i])), true) << i;
        // The candidates shown keep their indexes: a click selects the right one.
        int selected = -1;
        view.onSelect = [&](int index) { selected = index; };
        view.resize(size.toSize());
        // A point from the layout and a real click together show that drawing and hit testing
        // agree on the index.
        const QPointF inside = items[3].rect.center();
        QMouseEvent release(QEvent::MouseButtonRelease, inside, view.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        EXPECT_EQ(selected, 3);
        EXPECT_FALSE(grabFitting(view).isNull());
    }

    // Without the host's limits the view keeps to its screen.
    CandidateView bare;
    bare.setState(candidates(texts, Presentation::list));
    EXPECT_LE(bare.fittingContentSize().height(), QApplication::primaryScreen()->availableSize().height());
}

// Header lines that are too long are cut at different ends. The preedit loses its start, because
// typing goes on at its end; titles and statuses lose their end. In all three cases the content
// keeps to 600, although rows might go to 900.
TEST(CandidateView, LongHeaderLinesEndWithinTheLimit) {
    const QString tail = QStringLiteral("zui hou");
    std::string preedit;
    for (int i = 0; i < 600; ++i) preedit += "pin ";
    preedit += "zui hou";
    CandidateView view;
    CandidateViewInspector inspector(view);
    view.setForcePreedit(true);
    view.setMaxContentWidth(600);
    view.setMaxRowWidth(900);
    PanelState state = candidates({"拼音"});
    state.preedit = preedit;
    // Offset and length count from the start of the full text: 600 × 4 + 7 = 2407 characters, so
    // the selection is {2404, 3}. The cut at the front has to cope with an offset far beyond what
    // remains.
    state.preeditSelection = {preedit.size() - 3, 3};  // "hou", selected
    view.setState(state);
    const TextLine& line = *inspector.preeditLine();
    EXPECT_TRUE(line.text().startsWith(QStringLiteral("…"))) << "the end, where the caret is, stays";
    EXPECT_TRUE(line.text().contains(QStringLiteral("pin pin")));
    EXPECT_TRUE(line.text().endsWith(tail));
    EXPECT_LE(view.fittingContentSize().width(), 600);
    EXPECT_LE(inspector.preeditRect().right() + inspector.insets().x(), 600);

    std::string longText(4000, 'x');
    // The preedit is made short, so that the title alone is what has to be cut.
    state.preedit = "a";
    state.title = "标题" + longText;
    view.setState(state);
    EXPECT_TRUE(inspector.preeditLine()->text().endsWith(QStringLiteral("…")));
    EXPECT_LE(view.fittingContentSize().width(), 600);

    PanelState longStatus = status("状态" + longText, true);
    // The badge and the busy icon share the line, so the status text has to fit in what they leave
    // of the 600.
    longStatus.statusBadge = "AI";
    view.setState(longStatus);
    EXPECT_TRUE(inspector.preeditLine()->text().startsWith(QStringLiteral("状态xx")));
    EXPECT_TRUE(inspector.preeditLine()->text().endsWith(QStringLiteral("…")));
    EXPECT_LE(view.fittingContentSize().width(), 600);
}
