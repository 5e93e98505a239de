/*
 * A pull-down button whose menu hands the chosen family, or an empty string for the reset entry,
 * to the commit callback. Choosing an entry changes neither value_ nor the title: they follow when
 * setValue is called, which goes through refresh. The sorted list of families is shared by all
 * pickers of the process, so a font installed later does not appear in it.
 */
#include "TOVI_Settings/Kit/FontPicker.h"

#include "TOVI_Settings/Kit/Theme.h"

#include <QFontDatabase>
#include <QMenu>
#include <algorithm>

namespace tovi {

namespace {

QFont familyFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(13);
    return font;
}

} // namespace

const QStringList& FontPicker::families() {
    static const QStringList sorted = [] {
        QStringList names = QFontDatabase::families();
        // Plain QString comparison goes by UTF-16 unit, which would put U+20000 (first unit
        // 0xD840) before U+FF21; comparing UCS-4 keeps code-point order.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        return names;
    }();
    return sorted;
}

const QStringList& FontPicker::preferredFamilies() {
    static const QStringList preferred = {
        QStringLiteral("PingFang SC"),       QStringLiteral("Hiragino Sans GB"),   QStringLiteral("Songti SC"),
        QStringLiteral("Kaiti SC"),          QStringLiteral("LXGW WenKai"),        QStringLiteral("Source Han Sans SC"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Sarasa Gothic SC"),   QStringLiteral("SF Pro Rounded"),
        QStringLiteral("Helvetica Neue"),    QStringLiteral("Avenir"),             QStringLiteral("Menlo")};
    return preferred;
}

QStringList FontPicker::commonFamilies() {
    QStringList common;
    // The preferred order is kept, not the sorted one. A name beginning with "SF Pro" stays even
    // when families() does not list it.
    for (const QString& family : preferredFamilies())
        if (families().contains(family) || family.startsWith(QStringLiteral("SF Pro"))) common.append(family);
    return common;
}

FontPicker::FontPicker(const QString& value, std::function<void(const QString&)> commit, QWidget* parent)
    : PullDownButton(parent), value_(value), commit_(std::move(commit)) {
    QMenu* menu = this->menu();
    menu->addSection(QStringLiteral("常用"));
    for (const QString& family : commonFamilies()) addFamily(menu, family)->setFont(familyFont(family));
    // Hundreds of families, and a pane holds several pickers: the submenu
    // lists them as it first opens rather than with every new picker.
    QMenu* all = menu->addMenu(QStringLiteral("全部字体"));
    connect(all, &QMenu::aboutToShow, this, [this, all] {
        // aboutToShow fires at every opening; without this test the families would be appended
        // again each time.
        if (!all->isEmpty()) return;
        for (const QString& family : families()) addFamily(all, family);
    });
    separator_ = menu->addSeparator();
    reset_ = menu->addAction(QStringLiteral("跟随配色 / 默认"));
    connect(reset_, &QAction::triggered, this, [this] {
        if (commit_) commit_(QString());
    });
    // Needs separator_ and reset_, so it comes after both are made.
    refresh();
}

// Returns the action so that the constructor can show a common family in its own font. The family
// is captured by copy because the action outlives the caller's reference.
QAction* FontPicker::addFamily(QMenu* menu, const QString& family) {
    QAction* action = menu->addAction(family);
    connect(action, &QAction::triggered, this, [this, family] {
        if (commit_) commit_(family);
    });
    return action;
}

void FontPicker::setValue(const QString& value) {
    value_ = value;
    refresh();
}

void FontPicker::refresh() {
    if (value_.isEmpty()) {
        setText(QStringLiteral("默认"));
        setFont(Theme::font(TextStyle::body));
    } else {
        setText(value_);
        setFont(familyFont(value_));
    }
    // With no family chosen there is nothing to reset, so the entry and its separator go together.
    separator_->setVisible(!value_.isEmpty());
    reset_->setVisible(!value_.isEmpty());
}

} // namespace tovi
