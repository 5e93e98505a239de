/*
 * Paints a capsule-shaped button and, when it is clicked, opens a popup explaining what the
 * statistics keep. The popup is built from scratch at each opening, placed in global coordinates
 * and remembered in popover_. It deletes itself on closing, which empties that QPointer, so a
 * non-null popover_ means one still exists.
 */
#include "TOVI_Settings/App/Usage/PrivacyBadge.h"

#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Symbols.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include "TOVICore/Support/BaseDirectories.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {
namespace {

// sizeHint reserves room with these four values and paintEvent draws with them, so both follow a
// change here. The text starts at 10 + 12 + 4 = 26.
constexpr int symbolSize = 12;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr int symbolGap = 4;

// The popover's frame on the card colours.
class Popover : public QWidget {
public:
    // Owned by the badge, which lists it among its accessible children while open.
    explicit Popover(QWidget* badge) : QWidget(badge, Qt::Popup) {
        // showPopover makes a new popover each time, so without this every closed one would stay
        // alive as a child of the badge and keep popover_ set.
        setAttribute(Qt::WA_DeleteOnClose);
        // The click on the badge that closes it doesn't open it again.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::card());
        painter.setPen(QPen(Theme::cardBorder(), 1));
        // A pen 1 wide is centred on its path, so the half-pixel inset puts the line on whole
        // pixels inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The row has no parent yet; adding it to the popover's layout gives it one. The dot is aligned to
// the top so that it stays beside the first line when the text wraps.
QWidget* bullet(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ThemeLabel(QStringLiteral("•"), Theme::font(TextStyle::callout), &Theme::secondaryText), 0,
                      Qt::AlignTop);
    auto* label = new ThemeLabel(text, Theme::font(TextStyle::callout), &Theme::text);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QStringList PrivacyBadge::bullets(const std::filesystem::path& statsFolder) {
    return {
        QStringLiteral("数据保存在 ") + QString::fromStdString(BaseDirectories::abbreviatingHome(statsFolder)) +
            QStringLiteral("，只有你的账户能读写。"),
        QStringLiteral("不上传、不联网、不写日志，也不会交给 AI 助手。"),
        QStringLiteral("只记录数字（字数、时段、应用、词的次数），不记录你打的句子。"),
        QStringLiteral("随时可以关闭，或在本页底部一键清空。"),
    };
}

PrivacyBadge::PrivacyBadge(std::filesystem::path statsFolder, QWidget* parent)
    : QToolButton(parent), statsFolder_(std::move(statsFolder)) {
    setText(QStringLiteral("仅本机"));
    setToolTip(QStringLiteral("统计数据只保存在这台电脑上"));
    setFont(Theme::font(TextStyle::caption, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the layout gives the badge exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, &PrivacyBadge::showPopover);
}

QSize PrivacyBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 36 wide gives 20 + 12 + 4 + 36 = 72; the taller of symbol and font sets the height.
    return {horizontalPadding * 2 + symbolSize + symbolGap + metrics.horizontalAdvance(text()),
            verticalPadding * 2 + std::max(symbolSize, metrics.height())};
}

void PrivacyBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::success();
    fill.setAlphaF(0.12f);
    QPainterPath capsule;
    // A radius of half the height turns the short sides into semicircles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, fill);
    const QColor color = Theme::success();
    Symbols::icon(QStringLiteral("lock.shield"), color, symbolSize)
        .paint(&painter, QRect(horizontalPadding, (height() - symbolSize) / 2, symbolSize, symbolSize));
    painter.setPen(color);
    painter.setFont(font());
    painter.drawText(rect().adjusted(horizontalPadding + symbolSize + symbolGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

void PrivacyBadge::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // Colours are fetched from Theme in paintEvent, so a repaint is enough to pick up the new
    // ones.
    if (Theme::isAppearanceChange(event)) update();
}

void PrivacyBadge::showPopover() {
    // A popover that still exists is closed rather than joined by a second one.
    if (popover_) {
        popover_->close();
        return;
    }
    auto* popover = new Popover(this);
    popover->setFixedWidth(340);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.shield"), &Theme::text, 15));
    title->addWidget(new ThemeLabel(QStringLiteral("统计只在本机进行"), Theme::font(TextStyle::headline), &Theme::text));
    title->addStretch();
    column->addLayout(title);
    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    for (const QString& text : bullets(statsFolder_)) list->addWidget(bullet(text));
    column->addLayout(list);
    // The size has to be settled here, since the placement below reads the popover's width and
    // height.
    popover->adjustSize();
    // Above the badge, or below it where the window has no room above (the
    // badge sits in the pane's header), and within the window's width: a
    // popup isn't kept on the screen for us.
    const QRect frame = window()->geometry();
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // With the badge's top at 300 and a popover 200 high, y is 94. If the window starts at 150,
    // that is too high, and a badge 26 high puts it at 300 + 26 + 6 = 332.
    int y = anchor.y() - popover->height() - 6;
    if (y < frame.top()) y = anchor.y() + height() + 6;
    const int x = std::min(anchor.x() - popover->width() / 2, frame.right() - 8 - popover->width());
    // The left limit is applied last, so it wins over the right one in a window too narrow for
    // both margins.
    popover->move(std::max(x, frame.left() + 8), y);
    popover_ = popover;
    popover->show();
}

} // namespace tovi
