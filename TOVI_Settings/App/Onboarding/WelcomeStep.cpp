/*
 * Builds the greeting page and plays its entrance the first time it is shown. showEvent() starts
 * an animation from 0 to 1, and each value goes to setShown(), which derives the opacities, the
 * size of the mark and the position of the texts from that one number. The button calls the
 * function given to the constructor, so the page itself doesn't know what comes next.
 */
#include "TOVI_Settings/App/Onboarding/WelcomeStep.h"

#include "TOVI_Settings/App/Onboarding/OnboardingGlowRing.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Spring.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovi {

namespace {
constexpr double markSide = 96;
// In pixels. setShown() splits this amount between the margins above and below the texts.
constexpr double textRise = 12;
} // namespace

// The brand mark with rounded corners over a soft shadow, scaled about its centre.
class BrandImage : public QWidget {
public:
    explicit BrandImage(QWidget* parent) : QWidget(parent) {
        // The extra 24 leaves 12 pixels on each side for the shadow. At full size its lowest edge
        // is 48 + 6 + 4 = 58 pixels below the centre, within the 60 available.
        setFixedSize(static_cast<int>(markSide) + 24, static_cast<int>(markSide) + 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setScale(double scale) {
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // With the origin at the centre, scaling keeps the mark in place; otherwise it would grow
        // out of the top left corner.
        painter.translate(centre);
        painter.scale(scale_, scale_);
        const QRectF mark(-markSide / 2, -markSide / 2, markSide, markSide);
        // A soft shadow: a few widening, fading rounded squares a little below.
        for (int ring = 6; ring >= 1; --ring) {
            // The layers overlap: a point under the mark gets all six, the outermost pixel only
            // one, so very faint fills add up to a soft edge.
            QPainterPath shadow;
            shadow.addRoundedRect(mark.translated(0, 4).adjusted(-ring, -ring, ring, ring), 22 + ring, 22 + ring);
            painter.fillPath(shadow, QColor(0, 0, 0, 5));
        }
        QPainterPath clip;
        clip.addRoundedRect(mark, 22, 22);
        // Set only after the shadow is painted, as the clip would cut off everything outside the
        // mark.
        painter.setClipPath(clip);
        QSvgRenderer(QStringLiteral(":/TOVISettingsViews/BrandSquare.svg")).render(&painter, mark);
    }

private:
    double scale_ = 1;
};

WelcomeStep::WelcomeStep(bool reduceMotion, std::function<void()> start, QWidget* parent)
    : QWidget(parent),
      reduceMotion_(reduceMotion),
      ring_(new OnboardingGlowRing(132, 3, 14)),
      texts_(new QWidget),
      textsLayout_(new QVBoxLayout(texts_)),
      textsOpacity_(new QGraphicsOpacityEffect(texts_)),
      button_(new ProminentButton(QStringLiteral("开始设置"))),
      buttonOpacity_(new QGraphicsOpacityEffect(button_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    // The ring leaves room for its glow; the mark sits on its centre.
    auto* markStack = new QWidget;
    // The ring and the mark are placed by hand, without a layout, so the container needs a size of
    // its own.
    markStack->setFixedSize(ring_->size());
    ring_->setParent(markStack);
    // Created after the ring has joined the container, so it is stacked above it.
    mark_ = new BrandImage(markStack);
    mark_->move((markStack->width() - mark_->width()) / 2, (markStack->height() - mark_->height()) / 2);
    // The room left for the glow below the ring spaces the texts from it.
    layout->addWidget(markStack, 0, Qt::AlignHCenter);

    textsLayout_->setSpacing(10);
    QFont titleFont = Theme::font(TextStyle::title, QFont::Bold);
    titleFont.setPixelSize(26);
    auto* title = new ThemeLabel(QStringLiteral("欢迎使用托维输入法"), titleFont, &Theme::text);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle = new ThemeLabel(QStringLiteral("RIME 的速度与可定制，加上 AI 的翻译与润色。花一分钟，按你的习惯设置好。"),
                                    Theme::font(TextStyle::title3), &Theme::secondaryText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    subtitle->setFixedWidth(460);
    // Fixes the height the wrapped text needs at this width, so the layout can't squeeze its
    // lines.
    subtitle->setFixedHeight(subtitle->heightForWidth(460));
    textsLayout_->addWidget(title, 0, Qt::AlignHCenter);
    textsLayout_->addWidget(subtitle, 0, Qt::AlignHCenter);
    texts_->setGraphicsEffect(textsOpacity_);
    layout->addWidget(texts_, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    button_->setLarge(true);
    button_->setGraphicsEffect(buttonOpacity_);
    // Called without a check, so the page must be given a function that isn't empty.
    connect(button_, &QPushButton::clicked, this, [start = std::move(start)] { start(); });
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    Spring::applyUnlessReduced<0.9, 0.8>(entrance_, reduceMotion_, 200);
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    connect(&entrance_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShown(value.toDouble()); });
    // Puts the page in its hidden state before it is first painted. shown_ starts at -1, so this 0
    // isn't dropped as unchanged.
    setShown(0);
}

void WelcomeStep::setShown(double shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // Opacity is held to 0 to 1, while the scale below uses the raw value and may pass full size
    // if the animation overshoots: 0 gives 0.86, 0.5 gives 0.93, 1 gives 1.
    const double opacity = std::clamp(shown, 0.0, 1.0);
    ring_->setOpacity(opacity);
    mark_->setScale(0.86 + 0.14 * shown);
    textsOpacity_->setOpacity(opacity);
    // Lower by the rise before, in place after; the block keeps its height.
    const int below = qRound(textRise * (1 - opacity));
    // The two margins add up to 12 at every step: 12 and 0 at the start, 6 and 6 halfway, 0 and 12
    // at the end. The texts move up without shifting the button.
    textsLayout_->setContentsMargins(0, below, 0, static_cast<int>(textRise) - below);
    buttonOpacity_->setOpacity(opacity);
}

void WelcomeStep::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back to this page doesn't replay the entrance.
    if (started_) return;
    started_ = true;
    // Passing this as the timer's context drops the delayed start if the page is destroyed first.
    if (reduceMotion_) entrance_.start();
    else QTimer::singleShot(100, this, [this] { entrance_.start(); });
}

} // namespace tovi
