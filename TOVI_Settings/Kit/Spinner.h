#pragma once

#include <QTimer>
#include <QWidget>

namespace tovi {

// A small indeterminate progress indicator: an arc in the secondary text
// colour that turns while the spinner is visible.
class Spinner : public QWidget {
public:
    explicit Spinner(int diameter = 14, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

} // namespace tovi
