#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace tovi {

class SettingsModel;

// The thin accent bar along the top of the detail column while a deploy runs:
// max(W · p, 8) wide for progress p on a column W wide, 3 high. It fades out
// once the run is complete and lets clicks through to the pane beneath.
class DeployProgressBar : public QWidget {
public:
    explicit DeployProgressBar(SettingsModel& model, QWidget* parent = nullptr);

    static constexpr int height = 3;

    // The width the bar moves to for the current progress and widget width.
    double targetWidth() const;
    // The width and the opacity drawn now.
    double barWidth() const { return barWidth_; }
    double opacity() const { return opacity_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SettingsModel& model_;
    double barWidth_ = 0;
    double opacity_ = 1;
    QVariantAnimation widthAnimation_;
    QVariantAnimation fadeAnimation_;
};

} // namespace tovi
