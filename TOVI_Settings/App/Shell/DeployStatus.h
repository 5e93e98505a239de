#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;

namespace tovi {

class SettingsModel;

// The toolbar's deploy status: a spinner and the stage while deploying, "应用失败",
// "已生效" (or the import warning, or that the input method, not running, loads
// the change when it next starts) after a run, "已同步" after a sync, "即将应用…"
// while changes wait, nothing otherwise. Follows the model's deploy state and
// pending changes; "已生效" and "已同步" fade in and out over 0.2 s.
class DeployStatus : public QWidget {
public:
    explicit DeployStatus(SettingsModel& model, QWidget* parent = nullptr);

    // What is shown: the text (empty when nothing), its symbol ("" for none)
    // and whether the spinner turns.
    QString text() const;
    QString symbol() const { return symbol_; }
    bool isSpinning() const;
    // The opacity drawn now.
    double opacity() const;

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void show(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip);
    void setContent(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip);
    void setOpacity(double opacity);
    // Animates the opacity to `to`, then runs `then` unless another change came first.
    void fade(double to, std::function<void()> then);

    SettingsModel& model_;
    QWidget* spinner_;
    QLabel* icon_;
    QLabel* text_;
    QString symbol_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation fadeAnimation_;
    std::function<void()> afterFade_;
    bool applied_ = false;  // "已生效" or "已同步" is (or is becoming) the content
    bool leaving_ = false;  // it is fading out
};

} // namespace tovi
