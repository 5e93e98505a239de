#pragma once

#include "TOVI_Settings/Kit/PullDownButton.h"

#include <QStringList>
#include <functional>

class QAction;
class QMenu;

namespace tovi {

// Chooses a font family from a pull-down menu: a section "常用" of preferred
// families that are installed, a submenu "全部字体" of every family, and, when a
// family is chosen, "跟随配色 / 默认", which commits the empty string. The
// submenu is filled as it first opens.
class FontPicker : public PullDownButton {
public:
    FontPicker(const QString& value, std::function<void(const QString&)> commit, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    void setValue(const QString& value);

    // The installed families in code-point order, read once per process.
    static const QStringList& families();
    // The preferred families, in menu order.
    static const QStringList& preferredFamilies();
    // The preferred families the menu offers.
    static QStringList commonFamilies();

private:
    void refresh();
    QAction* addFamily(QMenu* menu, const QString& family);

    QString value_;
    std::function<void(const QString&)> commit_;
    QAction* separator_;
    QAction* reset_;
};

} // namespace tovi
