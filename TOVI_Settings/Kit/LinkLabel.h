#pragma once

#include "TOVI_Settings/Kit/Theme.h"

#include <QUrl>
#include <QWidget>

namespace tovi {

class SymbolLabel;
class ThemeLabel;

// A link of a pane: a symbol and a text in the accent text colour that open a
// web address in the user's browser when clicked.
class LinkLabel : public QWidget {
public:
    LinkLabel(const QString& text, const QString& symbol, const QUrl& url, TextStyle style = TextStyle::caption,
              QWidget* parent = nullptr);

    // The address as a web link: a complete http or https address with a host,
    // else nothing, so that an address from outside never starts another handler.
    static std::optional<QUrl> webAddress(const QString& text);

    QString text() const;
    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ThemeLabel* text_;
    QUrl url_;
};

} // namespace tovi
