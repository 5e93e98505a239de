#pragma once

#include <QFont>
#include <QLabel>
#include <optional>

namespace tovi {

// One line of plain text cut to the label's width with "…" where the mode
// says. text() stays the whole text; the label asks for no more width than
// a few characters, so long paths and addresses never widen a row.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    int lineHeight() const;
    void paintEvent(QPaintEvent* event) override;

private:
    // The text's line height and width; layouts ask for the size hints many
    // times, and each answer would lay the text out anew.
    struct Measure {
        QString text;
        QFont font;
        int lineHeight = 0;
        qreal width = 0;
    };
    const Measure& measure() const;

    Qt::TextElideMode mode_;
    mutable std::optional<Measure> measured_;
};

} // namespace tovi
