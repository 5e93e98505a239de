/*
 * Builds a symbol and a text side by side and opens the stored URL on a left click. The URL is
 * stored as given and tested only at the click, so one that fails the test still shows as a link
 * and tooltip but opens nothing.
 */
#include "TOVI_Settings/Kit/LinkLabel.h"

#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace tovi {

LinkLabel::LinkLabel(const QString& text, const QString& symbol, const QUrl& url, TextStyle style, QWidget* parent)
    : QWidget(parent), text_(new ThemeLabel(text, Theme::font(style), &Theme::accentText)), url_(url) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    const int size = QFontMetrics(text_->font()).ascent();
    row->addWidget(new SymbolLabel(symbol, &Theme::accentText, size), 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    setToolTip(url.toDisplayString());
}

std::optional<QUrl> LinkLabel::webAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A bare host name parses as a path without a scheme, so it gives nothing.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString LinkLabel::text() const { return text_->text(); }

void LinkLabel::setUrl(const QUrl& url) {
    url_ = url;
    setToolTip(url.toDisplayString());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it;
    // letting go outside cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && webAddress(url_.toString()))
        QDesktopServices::openUrl(url_);
}

} // namespace tovi
