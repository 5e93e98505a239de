#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace tovi {

// An application found by the scan, on its place of the orbits.
struct ScannedIcon {
    QString id;  // the application's path
    QPixmap image;
    int slot;    // 0 to 13

    bool operator==(const ScannedIcon& other) const {
        return id == other.id && slot == other.slot && image.cacheKey() == other.image.cacheKey();
    }
};

// The scan's picture, 440 × 440: the brand mark with the progress arc in the
// centre, two orbits of application icons turning in opposite directions, a
// faint sweep, and guide rings. Redrawn every 16 ms while shown unless motion
// is reduced, which stands it still.
class OrbitScanner : public QWidget {
public:
    OrbitScanner(std::vector<ScannedIcon> icons, double fraction, bool reduceMotion, QWidget* parent = nullptr);

    struct Place {
        QPointF offset;  // from the centre
        double side;
        bool operator==(const Place&) const = default;
    };
    // Where a slot's icon is at a turn (0 to 1): six inner places 110 out
    // turning clockwise, eight outer ones 175 out (slot 12 the eighth)
    // turning back at 0.7 of that speed.
    static Place position(int slot, double turn);
    // One turn every 120 s, counted from 2001-01-01 00:00 UTC.
    static double turn(const QDateTime& time);

    void setIcons(std::vector<ScannedIcon> icons);
    const std::vector<ScannedIcon>& icons() const { return icons_; }
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    bool isTurning() const { return frames_.isActive(); }

    QSize sizeHint() const override { return {440, 440}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // An icon entering (or leaving), with when it started.
    struct Moving {
        ScannedIcon icon;
        qint64 start;
        bool leaving;
    };
    double appearance(const Moving& moving) const;

    std::vector<ScannedIcon> icons_;
    std::vector<Moving> moving_;
    double fraction_;
    double shownFraction_;
    bool reduceMotion_;
    QTimer frames_;
    QElapsedTimer clock_;
    QVariantAnimation arc_;
};

} // namespace tovi
