#pragma once

#include <QWidget>

class QLabel;

namespace tovi {

class ThemeLabel;

// The enabling step's status: a seal when done (success colours), else the
// keyboard with an ellipsis; the title over the detail, on a card.
class EnableStatusCard : public QWidget {
public:
    EnableStatusCard(bool done, const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setStatus(bool done, const QString& title, const QString& detail);
    bool isDone() const { return done_; }
    QString title() const;
    QString detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    bool done_;
    QLabel* icon_;
    ThemeLabel* title_;
    ThemeLabel* detail_;
};

} // namespace tovi
