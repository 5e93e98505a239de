/*
 * Builds one row for each application, with a painted bar whose length compares it with the first
 * application and a percentage that compares it with the total. The two scales are independent, so
 * a full bar doesn't mean 100%. The rows are made once in the constructor and hold copies of the
 * counts, so new figures need a new list.
 */
#include "TOVI_Settings/App/Usage/AppList.h"

#include "TOVI_Settings/App/Usage/AppInfo.h"
#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tovi {
namespace {

constexpr double barHeight = 6;

// The track and the bar of one application.
class ShareBar : public QWidget {
public:
    // The height is fixed and the width is left to the row, so the bar is worked out from the
    // actual width at each paint.
    ShareBar(int64_t count, int64_t top) : count_(count), top_(top) {
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double top = (height() - barHeight) / 2;
        QColor track = Theme::accent();
        track.setAlphaF(0.18f);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(0, top, width(), barHeight), barHeight / 2, barHeight / 2);
        painter.setBrush(Theme::accent());
        painter.drawRoundedRect(QRectF(0, top, AppList::barWidth(count_, top_, width()), barHeight), barHeight / 2,
                                barHeight / 2);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Colours are read while painting, so a repaint is enough to follow a new appearance.
        if (Theme::isAppearanceChange(event)) update();
    }

private:
    int64_t count_;
    int64_t top_;
};

} // namespace

std::optional<long long> AppList::share(int64_t count, int64_t total) {
    if (total < 1) return std::nullopt;
    // Converted to double before dividing, as integer division would give 0 for any part of the
    // total: 1 of 3 gives 33, and 1 of 200 gives 0.5, rounded to 1.
    return static_cast<long long>(std::round(static_cast<double>(count) / static_cast<double>(total) * 100));
}

double AppList::barWidth(int64_t count, int64_t top, double areaWidth) {
    // With a count of 50, a top of 200 and an area of 100, the bar is 25 wide.
    const double width = areaWidth * static_cast<double>(count) / static_cast<double>(top);
    // Comparisons with NaN are false, so 0 / 0 takes the minimum too. That minimum equals the
    // bar's height, which makes the smallest bar a full circle.
    return width > barHeight ? width : barHeight;  // also when it is not a number
}

AppList::AppList(const std::vector<ActivityReport::App>& apps, int64_t total, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(10);
    // The first application sets the full width, so the list must come with the largest count
    // first. The 1 for an empty list is never divided by, as no row is made.
    const int64_t top = apps.empty() ? 1 : apps.front().characters;
    for (const auto& app : apps) {
        const AppInfo::Entry& info = AppInfo::lookup(app.bundleID);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(info.icon.pixmap(22, 22));
        icon->setFixedSize(22, 22);
        icon->setScaledContents(true);
        row->addWidget(icon);
        auto* name = new ElidedLabel(info.name, Qt::ElideRight);
        name->setFont(Theme::font(TextStyle::body));
        // Each row has a layout of its own; the fixed widths here and below are what line the
        // columns up from row to row.
        name->setFixedWidth(140);
        row->addWidget(name);
        row->addWidget(new ShareBar(app.characters, top), 1);
        auto* count = new ThemeLabel(QLocale().toString(static_cast<qint64>(app.characters)) + QStringLiteral(" 字"),
                                     Theme::font(TextStyle::caption), &Theme::secondaryText);
        count->setFixedWidth(76);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(count);
        const auto percent = share(app.characters, total);
        // Without a percentage the label stays, empty, so the bar keeps the same width.
        auto* shareLabel = new ThemeLabel(percent ? QString::number(*percent) + QStringLiteral("%") : QString(),
                                          Theme::font(TextStyle::caption), &Theme::tertiaryText);
        shareLabel->setFixedWidth(36);
        shareLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(shareLabel);
        column->addLayout(row);
    }
}

} // namespace tovi
