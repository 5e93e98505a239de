#pragma once

#include "TOVI_Settings/Kit/PullDownButton.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace tovi {

// Chooses a subset of named switches from a pull-down menu of toggles. The
// button names the chosen switches in the order of the available ones; names
// chosen but not available are neither shown nor lost.
class SwitchListControl : public PullDownButton {
public:
    struct Switch {
        QString name;
        QString title;
    };

    SwitchListControl(QStringList selected, QList<Switch> available, std::function<void(const QStringList&)> commit,
                      QWidget* parent = nullptr);

    const QStringList& selected() const { return selected_; }
    void setSelected(const QStringList& selected);
    void setAvailable(const QList<Switch>& available);
    // The button's text (shortened where it does not fit 300 points).
    QString label() const;

private:
    void rebuildMenu();
    void refresh();
    void toggled(const QString& name, bool on);

    QStringList selected_;
    QList<Switch> available_;
    std::function<void(const QStringList&)> commit_;
};

} // namespace tovi
