#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

namespace tovi {

class SettingsModel;

// The model's last error at the bottom of the window: a red mark, the text in
// at most two selectable lines and "关闭", which dismisses it. Hidden while there
// is no error; its owner places it (at most 640 wide, 16 from the edges). It
// slides in from the bottom edge and fades in, and leaves the same way.
class ErrorBanner : public QWidget {
public:
    explicit ErrorBanner(SettingsModel& model, QWidget* parent = nullptr);

    static constexpr int maximumBannerWidth = 640;

    // The text shown: the error's first two lines at the banner's width, the
    // second ending in "…" when more follows.
    QString shownText() const;
    QPushButton* closeButton() const { return close_; }
    // How far it has come in: 0 out of sight, 1 in place.
    double presence() const;

    // Lays the banner out in its owner's rectangle, at the bottom centre.
    void place(const QRect& within);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateText();

    SettingsModel& model_;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* close_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation presence_;
    QRect within_;
};

} // namespace tovi
