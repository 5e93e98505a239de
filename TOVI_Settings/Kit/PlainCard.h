#pragma once

#include <QWidget>

namespace tovi {

// A rounded panel on the card colour, with or without the cards' hairline
// border. Unlike Card it casts no shadow and lays nothing out: its owner gives
// it a layout of its own. Follows the appearance.
class PlainCard : public QWidget {
public:
    enum class Border { hairline, none };

    explicit PlainCard(Border border = Border::hairline, QWidget* parent = nullptr);

    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Border border_;
};

} // namespace tovi
