/*
 * Turns the current state and theme into the rectangles and text lines that the drawing code
 * paints. performLayout() wipes earlier results, chooses the insets and takes one of three paths:
 * a board, a status line, or a stack of preedit, title, hero card and candidates. Along the stack,
 * y carries the top of the next part and right the edge reached so far, so the order of the calls
 * matters. Fonts and line metrics go through caches, since the passes keep asking for the same
 * ones.
 */
#include "TOVIPanel/CandidateView.h"

#include "TOVIPanel/QtColor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace tovi {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Whether the font database has the family. Each answer resolves the name's
// aliases through fontconfig (about a million instructions), every new view
// asks again about the same few faces, and the program adds no fonts of its
// own, so the answers are kept. Main thread only, as the views are.
bool isInstalled(const QString& family) {
    static QHash<QString, bool> installed;
    const auto known = installed.constFind(family);
    if (known != installed.constEnd()) return *known;
    return *installed.insert(family, QFontDatabase::hasFamily(family));
}

} // namespace

QFont CandidateView::resolveFont(const std::string& face, double size) {
    // Neither "PingFang SC" nor a rounded system design exists here: unknown
    // faces, "SF Pro Rounded" among them, take the system font.
    const QString name = qt(face);
    const QString family = isInstalled(name) ? name : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font;
    // Han text takes Simplified-Chinese glyphs whatever the locale, emoji their colour glyphs.
    font.setFamilies({family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")});
    // A theme size is an em in pixels; Qt lays text out at 96 logical dpi.
    font.setPointSizeF(size * 72 / 96);
    return font;
}

QFont CandidateView::font(const std::string& face, double size) {
    // The null character keeps face and size apart, and 17 significant digits tell any two
    // different doubles apart, so different requests don't share an entry.
    const QString key = qt(face) + QChar(u'\0') + QString::number(size, 'g', 17);
    const auto cached = fonts_.constFind(key);
    if (cached != fonts_.constEnd()) return *cached;
    const QFont resolved = resolveFont(face, size);
    fonts_.insert(key, resolved);
    return resolved;
}

// Takes the largest ascent and the largest descent separately, as they may come from different
// fonts, so that text in all three fits around one baseline. Both are enlarged by 6% and rounded
// up: ascent 14.2 becomes 16 and descent 4 becomes 5, for a height of 21. The cached result
// depends on the theme's fonts and sizes, so it is valid only until those change.
CandidateView::LineMetrics CandidateView::lineMetrics() {
    if (cachedLineMetrics_) return *cachedLineMetrics_;
    double ascent = 0;
    double descent = 0;
    for (const QFont& f : {font(theme_.fontFace, theme_.fontPoint), font(theme_.labelFontFace, theme_.labelFontPoint),
                           font(theme_.commentFontFace, theme_.commentFontPoint)}) {
        const QFontMetricsF metrics(f);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    ascent = std::ceil(1.06 * ascent);
    descent = std::ceil(1.06 * descent);
    cachedLineMetrics_ = LineMetrics{ascent, ascent + descent};
    return *cachedLineMetrics_;
}

void CandidateView::performLayout() {
    needsLayoutPass_ = false;
    items_.clear();
    preeditLine_.reset();

    const PanelTheme& t = theme_;
    const PanelState& s = state_;
    // A filled highlight needs thin borders and a plain candidate panel; highlightPath() then lets
    // it run out to the panel's edge. In the other cases the insets grow by 2 at the sides and 1
    // above and below.
    filledHighlight_ = t.borderWidth <= 2 && t.borderHeight <= 2 && s.presentation == PanelState::Presentation::candidates &&
                       !s.board && !s.status && !s.hero;
    layoutInsets_ = filledHighlight_ ? QPointF(t.borderWidth, t.borderHeight) : QPointF(t.borderWidth + 2, t.borderHeight + 1);

    // draw() takes an empty value in these fields as nothing to paint, so a leftover from the last
    // pass would show up in a panel that no longer has that part.
    tabItems_.clear();
    hintLine_.reset();
    scrollThumb_.reset();
    heroLayout_.reset();
    busyIconRect_ = QRectF();
    menuButtonRect_ = QRectF();
    badgeLayout_.reset();

    if (s.board) {
        layoutBoard(*s.board, layoutInsets_.x(), layoutInsets_.y());
        return;
    }
    const double cornerPad = std::max(0.9 * t.hilitedCornerRadius, 4.0);
    if (s.status) {
        layoutStatus(cornerPad);
        return;
    }

    double right = 0;
    double y = layoutPreedit(cornerPad, right);
    layoutTitle(cornerPad, y, right);

    Arrangement arrangement = Arrangement::vertical;
    switch (s.presentation) {
    case PanelState::Presentation::candidates:
        arrangement = t.layout == PanelTheme::Layout::stacked ? Arrangement::vertical : Arrangement::horizontal;
        break;
    case PanelState::Presentation::grid: arrangement = Arrangement::grid; break;
    case PanelState::Presentation::list:
    case PanelState::Presentation::paragraphs: arrangement = Arrangement::vertical; break;
    case PanelState::Presentation::row: arrangement = Arrangement::horizontal; break;
    }

    const double symbolSize = std::ceil(1.05 * t.fontPoint);
    menuButtonRect_ = QRectF();
    rowMetrics_.reset();
    const double heroWidth = layoutHero(symbolSize, y, right);
    const double menuAllowance = arrangement == Arrangement::horizontal && s.showsMenuButton ? 12 + symbolSize : 0;
    double rowLimit = 0;
    double availableWidth = 0;
    // Without a maximum width both limits stay 0. With a maximum of 600, insetX 4, a menu
    // allowance of 12 + 20 and cornerPad 5, the row limit is 600 - 4 - 32 = 564 and the available
    // width 564 - 4 - 10 = 550.
    if (maxContentWidth_ > 0) {
        rowLimit = std::max(maxContentWidth_ - layoutInsets_.x() - menuAllowance, 160.0);
        availableWidth = rowLimit - layoutInsets_.x() - 2 * cornerPad;
    }
    placeCandidates({arrangement, y, right, cornerPad, symbolSize, menuAllowance, rowLimit, availableWidth, heroWidth});
}

// A maximum of zero counts as unset, and the screen's available area takes its place; 1440 by 900
// serves when the view has no screen.
QSizeF CandidateView::visibleArea() const {
    const QScreen* screen = this->screen();
    const QSizeF screenSize = screen ? QSizeF(screen->availableGeometry().size()) : QSizeF(1440, 900);
    const double width = std::max(maxContentWidth_, maxRowWidth_);
    return {width > 0 ? width : screenSize.width(), maxContentHeight_ > 0 ? maxContentHeight_ : screenSize.height()};
}

// row is the x where the right inset begins, so the left inset still has to come off. A maximum of
// 400 with insetX 2 and cornerPad 4 leaves 398 - 2 - 8 = 388. The result is at least 40, however
// narrow the panel.
double CandidateView::headerTextWidth(double cornerPad) const {
    const double insetX = layoutInsets_.x();
    const double row = maxContentWidth_ > 0 ? std::max(maxContentWidth_ - insetX, 160.0) : visibleArea().width() - insetX;
    return std::max(row - insetX - 2 * cornerPad, 40.0);
}

// Lays out badge, busy icon and text from left to right, with x moving past each part. The text
// goes into the preedit slots, so draw() paints it as it does a preedit. contentSize_ is set here
// because performLayout() returns right after.
void CandidateView::layoutStatus(double cornerPad) {
    const PanelTheme& t = theme_;
    const PanelState& s = state_;
    const double insetX = layoutInsets_.x();
    const double insetY = layoutInsets_.y();
    const double size = s.busy ? std::max(std::round(0.74 * t.fontPoint), 11.0) : t.fontPoint;

    TextLine status(qt(*s.status), font(t.fontFace, size), toQColor(t.candidateTextColor, s.busy ? 0.78 : 1.0));
    if (!s.statusHint.empty())
        status.append(QStringLiteral("   ") + qt(s.statusHint), font(t.fontFace, std::max(size - 1, 10.0)),
                      toQColor(t.candidateTextColor, 0.55));
    // Measured with the hint appended and before any shortening; badge, icon and text are all
    // aligned to this height.
    const double statusHeight = status.height();

    double x = insetX + cornerPad;
    if (s.statusBadge && !s.statusBadge->empty()) {
        TextLine badge(qt(*s.statusBadge), font(t.labelFontFace, std::max(std::round(0.78 * size), 10.0)),
                       toQColor(t.hilitedCandidateTextColor));
        const QRectF rect(x, insetY + 3 + (std::ceil(statusHeight) - std::ceil(badge.height()) - 4) / 2,
                          std::ceil(badge.width()) + 10, std::ceil(badge.height()) + 4);
        badgeLayout_ = Badge{badge, rect};
        x = rect.right() + 8;
    }
    if (s.busy) {
        const double side = std::ceil(1.15 * size);
        busyIconRect_ = QRectF(x + 3, insetY + 3 + (std::ceil(statusHeight) - side) / 2, side, side);
        x = busyIconRect_.right() + 6;
    }
    // The bracket is the width already taken by badge and icon, gaps included.
    const double room = std::max(headerTextWidth(cornerPad) - (x - insetX - cornerPad) - (s.busy ? 5 : 0), 40.0);
    if (status.width() > room) {
        if (auto shortened = status.truncated(room, font(t.fontFace, size), toQColor(t.candidateTextColor)))
            status = std::move(*shortened);
    }
    preeditRect_ = QRectF(x, insetY + 3, std::ceil(status.width()), std::ceil(statusHeight));
    preeditLine_ = std::move(status);
    // Unlike every other content size, a status line's stays unrounded.
    contentSize_ = QSizeF(preeditRect_.right() + cornerPad + insetX + (s.busy ? 5 : 0), preeditRect_.bottom() + 3 + insetY);
}

// Returns the y where the next part starts, which is the top inset when no preedit is shown.
// forcePreedit_ shows it even if the theme has it inline.
double CandidateView::layoutPreedit(double cornerPad, double& right) {
    const PanelTheme& t = theme_;
    const PanelState& s = state_;
    right = 0;
    if (s.preedit.empty() || (!forcePreedit_ && t.inlinePreedit)) return layoutInsets_.y();

    TextLine preedit(qt(s.preedit), font(t.fontFace, 0.88 * t.fontPoint), toQColor(t.textColor));
    const auto length = static_cast<std::size_t>(preedit.length());
    // Clamps the selection to the text. Comparing with length - start avoids the overflow that
    // adding a huge length to start could cause: in a text of 5, location 3 with length 10 ends at
    // 5.
    const std::size_t start = std::min(s.preeditSelection.location, length);
    const std::size_t end = s.preeditSelection.length > length - start ? length : start + s.preeditSelection.length;
    // Has to come before the shortening below, as start counts from the beginning of the full
    // text.
    if (end > start)
        preedit.recolor(static_cast<int>(start), static_cast<int>(end - start), toQColor(t.hilitedTextColor),
                        toQColor(t.hilitedBackColor));
    // A long preedit keeps its end, where the caret is.
    if (const double room = headerTextWidth(cornerPad); preedit.width() > room) {
        if (auto shortened = preedit.truncatedAtStart(room, font(t.fontFace, 0.88 * t.fontPoint), toQColor(t.textColor)))
            preedit = std::move(*shortened);
    }
    preeditRect_ = QRectF(layoutInsets_.x() + cornerPad, layoutInsets_.y() + (filledHighlight_ ? 4 : 1),
                          std::ceil(preedit.width()), std::ceil(preedit.height()));
    preeditLine_ = std::move(preedit);
    right = preeditRect_.right() + cornerPad;
    return preeditRect_.bottom() + t.lineSpacing + 2;
}

// Stores its line in the preedit slots, so draw() needs no separate step for a title. Without a
// title, y and right stay as they are.
void CandidateView::layoutTitle(double cornerPad, double& y, double& right) {
    const PanelTheme& t = theme_;
    if (!state_.title || state_.title->empty()) return;
    const QFont titleFont = font(t.labelFontFace, 0.72 * t.fontPoint);
    TextLine title(qt(*state_.title), titleFont, toQColor(t.commentTextColor));
    if (const double room = headerTextWidth(cornerPad); title.width() > room) {
        if (auto shortened = title.truncated(room, titleFont, toQColor(t.commentTextColor))) title = std::move(*shortened);
    }
    preeditRect_ = QRectF(layoutInsets_.x() + cornerPad, y + 2, std::ceil(title.width()), std::ceil(title.height()));
    preeditLine_ = std::move(title);
    y = preeditRect_.bottom() + t.lineSpacing + 3;
    right = preeditRect_.right() + cornerPad;
}

double CandidateView::layoutHero(double symbolSize, double& y, double& right) {
    const PanelTheme& t = theme_;
    if (!state_.hero) return 0;
    const PanelState::Hero& hero = *state_.hero;
    const double f = t.fontPoint;
    TextLine title(qt(hero.title), font(t.fontFace, f), toQColor(t.candidateTextColor));
    TextLine detail(qt(hero.detail), font(t.commentFontFace, std::max(std::round(0.72 * f), 10.0)),
                    toQColor(t.candidateTextColor, 0.6));
    TextLine key(qt(hero.key), font(t.labelFontFace, std::max(std::round(0.68 * f), 10.0)),
                 toQColor(t.candidateTextColor, 0.78));
    const double height = std::ceil(lineMetrics().height) + 6 + 8;
    // The key part takes its 22 points even when the key is empty.
    const double width = 10 + symbolSize + 8 + std::ceil(title.width()) +
                         (hero.detail.empty() ? 0 : std::ceil(detail.width()) + 10) + 18 + std::ceil(key.width()) + 14 + 8;
    const double x = layoutInsets_.x();
    heroLayout_ = HeroLayout{QRectF(x, y, width, height), hero.symbol, title, detail, key};
    // Only ever widens, since a line above may reach further than the card.
    right = std::max(right, x + width);
    y += std::max(t.lineSpacing + 3, 5.0) + height;
    return width;
}

} // namespace tovi
