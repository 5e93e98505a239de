#pragma once

#include <QWidget>

class QLabel;

namespace tovi {

class SettingsModel;

// The toolbar's deploy status: a spinner and the stage while deploying, "应用失败",
// "已生效" (or the import warning) after a run, "即将应用…" while changes wait,
// nothing otherwise. Follows the model's deploy state and pending changes.
class DeployStatus : public QWidget {
public:
    explicit DeployStatus(SettingsModel& model, QWidget* parent = nullptr);

    // What is shown: the text (empty when nothing), its symbol ("" for none)
    // and whether the spinner turns.
    QString text() const;
    QString symbol() const { return symbol_; }
    bool isSpinning() const;

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void show(const QString& text, const QString& symbol, const QColor& color, const QString& tooltip);

    SettingsModel& model_;
    QWidget* spinner_;
    QLabel* icon_;
    QLabel* text_;
    QString symbol_;
};

} // namespace tovi
