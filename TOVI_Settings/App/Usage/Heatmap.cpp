/*
 * Draws daily counts as a grid of coloured squares, seven to a column, with a legend below. The
 * counts are first reduced to three thresholds taken from the active days; each day's level then
 * comes from comparing it with those, and the level picks the colour. Grid and legend share the
 * same square painting, so they can't drift apart. The grid has a fixed size and sits in a scroll
 * area without visible bars, which is kept at its newest end.
 */
#include "TOVI_Settings/App/Usage/Heatmap.h"

#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace tovi {
namespace {

constexpr double squareRadius = 2.5;

void paintSquare(QPainter& painter, const QRectF& square, int level) {
    QPainterPath path;
    path.addRoundedRect(square, squareRadius, squareRadius);
    painter.fillPath(path, Heatmap::levelColor(level));
}

// The squares, painted; the tooltip of the square under the pointer.
class DayGrid : public QWidget {
public:
    DayGrid(std::vector<ActivityReport::Day> days, int cell, int gap)
        : days_(std::move(days)), cell_(cell), gap_(gap), thresholds_(Heatmap::thresholds(days_)) {
        // Rounds up, so a part week gets a column: 365 days make 53.
        const int columns = static_cast<int>((days_.size() + 6) / 7);
        // No gap follows the last square: with cell 10 and gap 2, 53 columns are 634 wide and 7
        // rows 82 high. Without days the width would be negative, hence the max.
        setFixedSize(std::max(0, columns * (cell + gap) - gap), 7 * (cell + gap) - gap);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A year of rounded squares in few colours: each level's square is
        // drawn once and copied, instead of filling a path for every day.
        const qreal ratio = devicePixelRatioF();
        // The pictures live for one paint only, so a new appearance or screen scale can't leave
        // old ones behind.
        std::map<int, QPixmap> squares;
        QPainter painter(this);
        for (size_t index = 0; index < days_.size(); ++index) {
            const int level = Heatmap::level(days_[index].characters, thresholds_);
            auto known = squares.find(level);
            if (known == squares.end()) {
                // Sized in device pixels: at a ratio of 2 a cell of 10 gets 20 by 20, and the
                // ratio set next makes it draw at 10 again, sharp.
                QPixmap picture(QSize(cell_, cell_) * ratio);
                picture.setDevicePixelRatio(ratio);
                // A new pixmap's content is undefined, and the rounded corners leave parts of it
                // unpainted.
                picture.fill(Qt::transparent);
                QPainter squarePainter(&picture);
                squarePainter.setRenderHint(QPainter::Antialiasing);
                paintSquare(squarePainter, QRectF(0, 0, cell_, cell_), level);
                known = squares.emplace(level, std::move(picture)).first;
            }
            painter.drawPixmap(square(index).topLeft(), known->second);
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            for (size_t index = 0; index < days_.size(); ++index) {
                // The gaps belong to no square, so pointing between two days ends the loop and
                // hides the tooltip.
                if (!square(index).contains(help->pos())) continue;
                QToolTip::showText(help->globalPos(), Heatmap::tooltip(days_[index]), this);
                return true;
            }
            QToolTip::hideText();
            return true;
        }
        if (Theme::isAppearanceChange(event)) update();
        return QWidget::event(event);
    }

private:
    // Days run down a column, then on to the next: index 9 is column 1, row 2, at (12, 24) with
    // cell 10 and gap 2. The row is only a position in the list, so it stands for a weekday only
    // if no day is left out.
    QRectF square(size_t index) const {
        const auto column = static_cast<int>(index / 7);
        const auto row = static_cast<int>(index % 7);
        return QRectF(column * (cell_ + gap_), row * (cell_ + gap_), cell_, cell_);
    }

    std::vector<ActivityReport::Day> days_;
    int cell_;
    int gap_;
    Heatmap::Thresholds thresholds_;
};

// One square of the legend.
class LegendSquare : public QWidget {
public:
    LegendSquare(int level, int cell) : level_(level) { setFixedSize(cell, cell); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSquare(painter, QRectF(rect()), level_);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    int level_;
};

} // namespace

Heatmap::Thresholds Heatmap::thresholds(const std::vector<ActivityReport::Day>& days) {
    std::vector<int64_t> counts;
    for (const auto& day : days)
        if (day.characters >= 1) counts.push_back(day.characters);
    // Without active days the values don't matter, as level() returns 0 before reading them.
    if (counts.empty()) return {1, 1, 1};
    std::sort(counts.begin(), counts.end());
    const size_t n = counts.size();
    Thresholds result{};
    const double quantiles[] = {0.25, 0.5, 0.75};
    for (size_t index = 0; index < 3; ++index)
        result[index] = counts[std::min(n - 1, static_cast<size_t>(static_cast<double>(n) * quantiles[index]))];
    return result;
}

int Heatmap::level(int64_t count, const Thresholds& thresholds) {
    if (count < 1) return 0;
    // One more than the number of thresholds strictly below the count: with 30, 50 and 70, a count
    // of 30 is level 1, 40 is 2 and 80 is 4. When all active days are equal, they all get level 1.
    return 1 + static_cast<int>(std::count_if(thresholds.begin(), thresholds.end(),
                                              [count](int64_t threshold) { return threshold < count; }));
}

std::vector<std::vector<ActivityReport::Day>> Heatmap::columns(const std::vector<ActivityReport::Day>& days) {
    std::vector<std::vector<ActivityReport::Day>> result;
    // The last column may be short: ten days give one of seven and one of three.
    for (size_t start = 0; start < days.size(); start += 7)
        result.emplace_back(days.begin() + static_cast<std::ptrdiff_t>(start),
                            days.begin() + static_cast<std::ptrdiff_t>(std::min(days.size(), start + 7)));
    return result;
}

QColor Heatmap::levelColor(int level) {
    static constexpr float opacities[] = {0.3f, 0.52f, 0.76f, 1.0f};
    // Level 0 is a faint text colour, not a weaker accent, so idle days look different in kind.
    // The clamp keeps other levels inside the table.
    QColor color = level == 0 ? Theme::text() : Theme::accent();
    color.setAlphaF(level == 0 ? 0.07f : opacities[std::clamp(level, 1, 4) - 1]);
    return color;
}

QString Heatmap::tooltip(const ActivityReport::Day& day) {
    return Formats::skeleton(day.date, "yMMMd") + QStringLiteral("：") +
           QLocale().toString(static_cast<qint64>(day.characters)) + QStringLiteral(" 字");
}

Heatmap::Heatmap(std::vector<ActivityReport::Day> days, int cell, int gap, QWidget* parent)
    : QWidget(parent), scrollArea_(new QScrollArea), grid_(new DayGrid(std::move(days), cell, gap)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidget(grid_);
    // As high as the grid, so only sideways scrolling is left.
    scrollArea_->setFixedHeight(grid_->height());
    scrollArea_->viewport()->setAutoFillBackground(false);
    // setWidget switches the grid's background filling on, so this has to come after it.
    grid_->setAutoFillBackground(false);
    // The newest days stay in view whatever width the area gets.
    QScrollBar* bar = scrollArea_->horizontalScrollBar();
    // The range changes when the area is resized, and its maximum is the right end, where the last
    // days are.
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int maximum) { bar->setValue(maximum); });
    column->addWidget(scrollArea_);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(4);
    const auto caption = [](const QString& text) {
        return new ThemeLabel(text, Theme::font(TextStyle::caption2), &Theme::secondaryText);
    };
    legend->addWidget(caption(QStringLiteral("近一年")));
    legend->addStretch();
    legend->addWidget(caption(QStringLiteral("少")));
    // Covers the five levels that level() can return, at the grid's own cell size.
    for (int level = 0; level <= 4; ++level) legend->addWidget(new LegendSquare(level, cell));
    legend->addWidget(caption(QStringLiteral("多")));
    column->addLayout(legend);
}

} // namespace tovi
