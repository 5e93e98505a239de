/*
 * Turns an activity report into display rows and then into widgets. rows() does all the formatting
 * and creates no widgets, so its result can be compared as plain data; fact() only arranges
 * finished strings. The constructor joins the two and keeps no reference to the report, so a
 * changed report needs a new widget.
 */
#include "TOVI_Settings/App/Usage/Facts.h"

#include "TOVI_Settings/Kit/Formats.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace tovi {
namespace {

// Groups digits by the default locale: 12345 reads "12,345" in US English.
QString grouped(int64_t value) { return QLocale().toString(static_cast<qint64>(value)); }

// The 26-point tile behind a fact's symbol.
class IconTile : public QWidget {
public:
    explicit IconTile(const QString& symbol) {
        setFixedSize(26, 26);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolLabel(symbol, &Theme::accentText, 14), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::accent();
        fill.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        // Repainting is enough, since the tint is looked up in paintEvent.
        if (Theme::isAppearanceChange(event)) update();
    }
};

} // namespace

std::vector<Facts::Row> Facts::rows(const ActivityReport& report) {
    std::vector<Row> rows{
        {QStringLiteral("flame"), QStringLiteral("连续打字"),
         QStringLiteral("最长 %1 天").arg(report.longestStreak), QStringLiteral("%1 天").arg(report.streak)},
        {QStringLiteral("calendar"), QStringLiteral("日均"), QStringLiteral("共 %1 个活跃日").arg(report.activeDays),
         grouped(report.averagePerActiveDay()) + QStringLiteral(" 字")},
    };
    // The best day is optional, so there are five rows with it and four without; code using the
    // rows can't rely on a fixed index after the second.
    if (report.peak)
        rows.push_back({QStringLiteral("trophy"), QStringLiteral("最多的一天"), Formats::skeleton(report.peak->date, "yMMMd"),
                        grouped(report.peak->characters) + QStringLiteral(" 字")});
    char perCommit[32];
    // One decimal is kept, so 2.36 reads "2.4 字". snprintf stops at the buffer's size, and the
    // suffix is more than one byte long, hence the UTF-8 decoding below.
    std::snprintf(perCommit, sizeof perCommit, "%.1f 字", report.charactersPerCommit());
    rows.push_back({QStringLiteral("text.cursor"), QStringLiteral("每次上屏"), QStringLiteral("近 30 天平均"),
                    QString::fromUtf8(perCommit)});
    rows.push_back({QStringLiteral("character"), QStringLiteral("中文占比"), QStringLiteral("其余为英文单词"),
                    QString::number(static_cast<long long>(std::round(report.hanShare * 100))) + QStringLiteral("%")});
    return rows;
}

QWidget* Facts::fact(const Row& row) {
    // Created without a parent: the caller has to put it in a layout or otherwise own it.
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new IconTile(row.symbol));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new ThemeLabel(row.title, Theme::font(TextStyle::caption), &Theme::secondaryText));
    texts->addWidget(new ThemeLabel(row.detail, Theme::font(TextStyle::caption2), &Theme::tertiaryText));
    layout->addLayout(texts);
    // The stretch takes the spare width and pushes the value to the end; the spacing after it
    // keeps a gap even when no width is spare.
    layout->addStretch();
    layout->addSpacing(6);
    layout->addWidget(new ThemeLabel(row.value, Theme::font(TextStyle::callout, QFont::DemiBold), &Theme::text));
    return widget;
}

Facts::Facts(const ActivityReport& report, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const Row& row : rows(report)) column->addWidget(fact(row));
    // Spare height collects below the rows, so they stay together at the top.
    column->addStretch();
}

} // namespace tovi
