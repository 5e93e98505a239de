#pragma once

#include "TOVIPanel/PanelState.h"
#include "TOVIPanel/PanelTheme.h"
#include "TOVIPanel/TextLine.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovi {

// Shows one PanelState in the look of one PanelTheme: the preedit or title
// line, a status line, a hero card, candidates in a row, column, grid or
// paragraphs, or a quick-menu board. Changes only mark the geometry stale; one
// layout pass runs before the next painting or size read-out. Clicks and wheel
// turns come back through the callbacks. Main thread only.
class CandidateView final : public QWidget {
public:
    // A laid-out candidate or board cell.
    struct Item {
        TextLine line;  // the text (its first line when wrapped)
        QRectF rect;
        QSizeF textSize;
        double ascent = 0;
        std::optional<std::string> symbol;
        std::optional<TextLine> labelLine;  // a label drawn apart from the text
        double labelWidth = 0;
        std::optional<TextLine> cornerHint;  // a board cell's key
        std::vector<TextLine> moreLines;     // the further lines of a paragraph
        std::optional<TextLine> tagLine;     // a paragraph's comment as a tag
        QRectF cornerHintCap;                // the key cap the corner hint sits on
        QPointF cornerHintOrigin;            // of the corner hint's baseline
    };

    struct HeroLayout {
        QRectF rect;
        std::string symbol;
        TextLine title;
        TextLine detail;
        TextLine key;
    };

    explicit CandidateView(QWidget* parent = nullptr);

    const PanelTheme& theme() const { return theme_; }
    // Always drops the cached fonts, symbol images, key ink boxes and line metrics and lays out again.
    void setTheme(const PanelTheme& theme);
    const PanelState& state() const { return state_; }
    // An equal state changes nothing.
    void setState(const PanelState& state);
    // Shows the preedit line even when the theme puts the preedit inline.
    bool forcePreedit() const { return forcePreedit_; }
    void setForcePreedit(bool forcePreedit);
    // Whether the view paints the panel background and border itself.
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool drawsBackground);
    // Width limits from the host; 0 sets none.
    double maxContentWidth() const { return maxContentWidth_; }
    void setMaxContentWidth(double width);
    double maxRowWidth() const { return maxRowWidth_; }
    void setMaxRowWidth(double width);
    // The tallest the content may be (the screen's height); 0: that of the view's screen.
    double maxContentHeight() const { return maxContentHeight_; }
    void setMaxContentHeight(double height);

    std::function<void(int index)> onSelect;  // a candidate or board cell was clicked
    std::function<void()> onMenu;
    std::function<void(int index)> onTab;
    std::function<void(int rows)> onScrollRows;  // negative: towards the first row
    std::function<void()> onHero;
    std::function<void(bool forward)> onPage;

    // Whether the view draws anything for the state in its theme: a preedit
    // line the theme doesn't put inline (or a forced one), a title, a status
    // line, candidates, a hero card or a board.
    bool showsAnything(const PanelState& state) const;
    // The size the content needs (laying out first when due).
    QSizeF fittingContentSize();
    // The hero card; empty without one.
    QRectF heroFrame();
    double heroCornerRadius() const;
    // The menu button; empty without one.
    QRectF menuButtonFrame();

    // The content's size, for Qt layouts.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend struct CandidateViewInspector;
    friend class CandidatePanel;

    struct TabItem {
        TextLine line;
        QRectF rect;
        double width;
    };
    struct HintLine {
        TextLine line;
        QPointF origin;  // of the baseline
    };
    struct ScrollThumb {
        QRectF track;
        QRectF thumb;
    };
    struct Badge {
        TextLine line;
        QRectF rect;
    };
    struct LineMetrics {
        double ascent;
        double height;
    };
    struct RowMetrics {
        double ascent;
        double textHeight;
    };
    enum class Arrangement { horizontal, vertical, grid };
    // What the first half of the pass hands to the candidate placement.
    struct Placement {
        Arrangement arrangement;
        double y;
        double right;
        double cornerPad;
        double symbolSize;
        double menuAllowance;
        double rowLimit;
        double availableWidth;
        double heroWidth;
    };

    PanelTheme theme_ = PanelTheme::fallback();
    PanelState state_;
    bool forcePreedit_ = false;
    bool drawsBackground_ = true;
    double maxContentWidth_ = 0;
    double maxRowWidth_ = 0;
    double maxContentHeight_ = 0;
    std::vector<TabItem> tabItems_;
    std::optional<HintLine> hintLine_;
    std::optional<ScrollThumb> scrollThumb_;
    double wheelAccumulator_ = 0;
    QRectF menuButtonRect_;
    QRectF busyIconRect_;
    std::optional<Badge> badgeLayout_;
    std::optional<HeroLayout> heroLayout_;
    QHash<QString, QImage> symbolImages_;
    std::optional<LineMetrics> cachedLineMetrics_;
    std::optional<RowMetrics> rowMetrics_;
    QHash<QString, QFont> fonts_;
    QHash<QString, QRectF> keyInkBoxes_;  // a grid key's ink in the key font, by its text
    std::optional<TextLine> preeditLine_;
    QRectF preeditRect_;
    std::vector<Item> items_;
    QSizeF contentSize_;
    bool needsLayoutPass_ = true;
    bool filledHighlight_ = false;
    QPointF layoutInsets_;
    QPainterPath textMask_;  // the panel window's content shape; empty: no clip

    // Clips all drawing to the panel window's content shape.
    void setTextMask(const QPainterPath& mask);
    void invalidate();
    void layoutIfNeeded();

    // The layout pass.
    void performLayout();
    // The room the content may take on the screen: the host's limits, else the screen's size.
    QSizeF visibleArea() const;
    // The widest a header line's text may be: as wide as a candidate's.
    double headerTextWidth(double cornerPad) const;
    QFont font(const std::string& face, double size);
    static QFont resolveFont(const std::string& face, double size);
    LineMetrics lineMetrics();
    void layoutStatus(double cornerPad);
    double layoutPreedit(double cornerPad, double& right);
    void layoutTitle(double cornerPad, double& y, double& right);
    double layoutHero(double symbolSize, double& y, double& right);
    static std::vector<QString> tokenize(const QString& format, bool dropComment);
    TextLine candidateLine(const PanelState::Candidate& candidate, bool highlighted);
    void placeCandidates(const Placement& placement);
    void layoutBoard(const PanelState::Board& board, double insetX, double insetY);

    // Drawing.
    void draw(QPainter& painter);
    void drawItems(QPainter& painter);
    void drawHero(QPainter& painter, const HeroLayout& hero);
    void drawBoard(QPainter& painter, const PanelState::Board& board);
    QPainterPath highlightPath(const QRectF& rect) const;
    std::optional<QImage> symbolImage(const std::string& name, double side, const ThemeColor& color);
    void drawSymbol(QPainter& painter, const std::string& name, const QRectF& square, const ThemeColor& color);
};

} // namespace tovi
