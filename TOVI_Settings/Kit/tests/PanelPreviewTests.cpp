/*
 * Checks that a panel preview is exactly as large as the candidate view inside it needs, and that
 * it draws the preedit line even when the theme puts preedit inline. The sizes are compared with
 * the view's own fitting size after each change of theme or state. The drawing is checked on a
 * grabbed image of the preview.
 */
#include "TOVI_Settings/Kit/PanelPreview.h"
#include "TOVI_Settings/Kit/tests/KitTestSupport.h"
#include "TOVIPanel/CandidateView.h"

#include <QApplication>
#include <cmath>
#include <gtest/gtest.h>

using namespace tovi;

namespace {

// Each side is rounded up on its own, so a fitting size of 240.2 by 61.0 becomes 241 by 61 and no
// part of a pixel is cut off.
QSize roundedUp(QSizeF size) {
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// Whether any pixel of the row band differs from the one at its start.
bool drawsSomethingIn(const QImage& image, int top, int bottom) {
    // The band is clipped to the image and leaves out its bottom row. Every pixel is compared with
    // one reference, the middle of the row at y = 1.
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != image.pixelColor(image.width() / 2, 1)) return true;
    return false;
}

} // namespace

TEST(PanelPreview, TakesThePanelsOwnSize) {
    PanelPreview preview(PanelTheme::fallback(), PanelState::sample());
    CandidateView* view = preview.candidateView();
    EXPECT_TRUE(view->forcePreedit());
    EXPECT_TRUE(view->drawsBackground());
    EXPECT_FALSE(preview.autoFillBackground());
    EXPECT_EQ(preview.size(), roundedUp(view->fittingContentSize()));
    // Equal minimum and maximum mean a fixed size, so a surrounding layout cannot stretch or
    // squeeze the preview.
    EXPECT_EQ(preview.minimumSize(), preview.maximumSize());
    // With neither callback set, the preview has nothing to run when a candidate or page is
    // chosen.
    EXPECT_FALSE(view->onSelect);
    EXPECT_FALSE(view->onPage);

    PanelTheme larger = PanelTheme::fallback();
    larger.fontPoint *= 1.6;
    const QSize before = preview.size();
    preview.setThemeAndState(larger, PanelState::sample());
    EXPECT_GT(preview.width(), before.width());
    EXPECT_GT(preview.height(), before.height());
    EXPECT_EQ(preview.size(), roundedUp(view->fittingContentSize()));

    // The same theme and state again change nothing.
    preview.setThemeAndState(larger, PanelState::sample());
    EXPECT_EQ(preview.size(), roundedUp(view->fittingContentSize()));

    // An empty state takes whatever size the view reports, no minimum added.
    preview.setThemeAndState(larger, PanelState());
    EXPECT_EQ(preview.size(), roundedUp(view->fittingContentSize()));
}

TEST(PanelPreview, InlinePreeditIsStillDrawn) {
    PanelTheme inlineTheme = PanelTheme::fallback();
    inlineTheme.inlinePreedit = true;
    PanelPreview preview(inlineTheme, PanelState::sample());
    preview.show();
    QApplication::processEvents();
    EXPECT_TRUE(preview.candidateView()->forcePreedit());

    // The same theme and state in a view that is not told to force the preedit give the height to
    // compare with.
    CandidateView bare;
    bare.setTheme(inlineTheme);
    bare.setState(PanelState::sample());
    // The forced preedit line makes the preview taller than the bare view.
    EXPECT_GT(preview.height(), std::ceil(bare.fittingContentSize().height()));
    const QImage image = preview.grab().toImage();
    // Looks from row 4 down to a third of the height, where the forced preedit line should leave
    // pixels unlike the reference.
    EXPECT_TRUE(drawsSomethingIn(image, 4, preview.height() / 3));
}
