/*
 * Shows the per-application input settings as rows of controls and keeps them in step with the
 * store. A control changes a copy of its row's option and hands that to the model; the row itself
 * changes when the model signals a new revision. Such signals are gathered into one refresh per
 * turn of the event loop, which reads the store, matches the rows to the bundle identifiers and
 * passes each option to its row. Rows are made blank, so a row has to be given its option before
 * its controls are used.
 */
#include "TOVI_Settings/App/Apps/AppOptionsView.h"

#include "TOVICore/Support/BaseDirectories.h"

#include "TOVI_Settings/App/Shared/FrontendNotice.h"
#include "TOVI_Settings/Kit/Notice.h"
#include "TOVI_Settings/App/Apps/SmartSetupCard.h"
#include "TOVI_Settings/App/Shared/ApplicationIcon.h"
#include "TOVI_Settings/Kit/BorderlessButton.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/KeyedRows.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/SymbolButton.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/AppScanner.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace tovi {

namespace {

using AppOption = SettingsStore::AppOption;
using Mode = AppOption::InitialMode;

// Stands in the same key list as the bundle identifiers; the leading newline keeps it apart from
// an ordinary identifier.
const QString addKey = QStringLiteral("\nadd");
// In the order of the picker's items: the chosen index is looked up here, so index 1 means
// Chinese. Reordering one list without the other would store the wrong mode.
const std::array<Mode, 3> pickerModes{Mode::English, Mode::Chinese, Mode::Shared};

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Name and bundle of each installed application, the first bundle of an identifier winning.
std::map<std::string, AppRecommendations::InstalledApp> installedApps() {
    std::map<std::string, AppRecommendations::InstalledApp> apps;
    // Bundles that cannot be described are skipped. A map entry builds its key before its value,
    // so the identifier is copied before the same call moves the application.
    for (const auto& url : AppScanner::applicationURLs())
        if (auto app = AppScanner::describe(url)) apps.emplace(app->bundleID, std::move(*app));
    return apps;
}

// One configured application: icon, name over identifier, start mode, the
// three switches and the trash button. Every control writes the whole option.
class AppOptionRow : public QWidget {
public:
    // Builds and connects the controls but fills in only the identifier. Until display() has run,
    // option_ is a default one, and a write would send that.
    AppOptionRow(SettingsModel& model, const std::string& bundleID) : model_(model) {
        setObjectName(text(bundleID));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // The slot keeps its size while display() swaps the icon in it, so the texts beside it
        // stay in place.
        iconSlot_ = new QWidget;
        iconSlot_->setFixedSize(28, 28);
        auto* iconLayout = new QHBoxLayout(iconSlot_);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        row->addWidget(iconSlot_, 0, Qt::AlignVCenter);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        name_ = new ThemeLabel(QString(), Theme::font(TextStyle::body), &Theme::text);
        // A name comes from the application's bundle; as plain text, markup in it is shown
        // literally.
        name_->setTextFormat(Qt::PlainText);
        name_->setObjectName(QStringLiteral("name"));
        auto* identifier = new ThemeLabel(text(bundleID), Theme::font(TextStyle::caption), &Theme::secondaryText);
        identifier->setTextFormat(Qt::PlainText);
        identifier->setObjectName(QStringLiteral("bundleID"));
        names->addWidget(name_);
        names->addWidget(identifier);
        row->addLayout(names);
        row->addStretch();

        mode_ = new QComboBox;
        mode_->setObjectName(QStringLiteral("mode"));
        mode_->addItems({QStringLiteral("默认英文"), QStringLiteral("默认中文"), QStringLiteral("跟随全局")});
        activateOnListSelection(mode_);
        // QComboBox emits activated for a user's choice, not for setCurrentIndex(), so this does
        // not answer display().
        connect(mode_, &QComboBox::activated, this, [this](int index) {
            write([index](AppOption& option) { option.initialMode = pickerModes[index]; });
        });
        row->addWidget(mode_, 0, Qt::AlignVCenter);
        punct_ = flag(row, QStringLiteral("英文标点"), [](AppOption& option, bool on) { option.asciiPunct = on; });
        punct_->setToolTip(QStringLiteral("在这个 App 里打中文时也输出英文标点"));
        inline_ = flag(row, QStringLiteral("不内联"), [](AppOption& option, bool on) { option.noInline = on; });
        vim_ = flag(row, QStringLiteral("Vim"), [](AppOption& option, bool on) { option.vimMode = on; });

        auto* trash = new SymbolButton(QStringLiteral("trash"), &Theme::accentText, 15);
        trash->setObjectName(QStringLiteral("trash"));
        trash->setAccessibleName(QStringLiteral("删除"));
        // The identifier is read at the click, from the option last shown. The pane's refresh
        // waits for a later turn, so it does not change the rows while this slot runs.
        connect(trash, &QAbstractButton::clicked, this, [this] { model_.removeAppOption(option_.bundleID); });
        row->addWidget(trash, 0, Qt::AlignVCenter);
    }

    // Shows the stored option; signals stay quiet, so showing never writes.
    void display(const AppOption& option, const std::optional<AppRecommendations::InstalledApp>& app) {
        // Kept as the base of the next write, which would otherwise send outdated values for the
        // fields it leaves alone.
        option_ = option;
        name_->setText(app ? text(app->name) : text(option.bundleID));
        {
            const QSignalBlocker blocker(mode_);
            // The offset in pickerModes is the item's index: Shared gives 2. A mode outside the
            // list would give 3, which no item has.
            mode_->setCurrentIndex(static_cast<int>(std::find(pickerModes.begin(), pickerModes.end(), option.initialMode) -
                                                    pickerModes.begin()));
        }
        for (auto [box, on] : {std::pair{punct_, option.asciiPunct}, {inline_, option.noInline}, {vim_, option.vimMode}}) {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
        const std::optional<std::filesystem::path> url = app ? app->url : std::nullopt;
        // Loading an icon is skipped while the bundle stays the same. The count matters on the
        // first call: iconURL_ starts out empty and would equal the missing path of an application
        // that is not installed.
        if (iconSlot_->layout()->count() > 0 && url == iconURL_) return;
        iconURL_ = url;
        // takeAt() hands over the layout item but does not delete its widget, so both are disposed
        // of here.
        while (QLayoutItem* item = iconSlot_->layout()->takeAt(0)) {
            item->widget()->deleteLater();
            delete item;
        }
        QWidget* icon = nullptr;
        if (const QIcon found = applicationIcon(url); !found.isNull()) {
            auto* picture = new QLabel;
            picture->setPixmap(found.pixmap(28, 28));
            icon = picture;
        } else {
            icon = new SymbolLabel(QStringLiteral("app.dashed"), &Theme::secondaryText, 28);
        }
        icon->setObjectName(QStringLiteral("icon"));
        iconSlot_->layout()->addWidget(icon);
    }

private:
    // Listens to clicked, which setChecked() does not emit. The setter is a plain function
    // pointer, so the lambdas passed in cannot capture anything.
    QCheckBox* flag(QHBoxLayout* row, const QString& title, void (*set)(AppOption&, bool)) {
        auto* box = new QCheckBox(title);
        connect(box, &QCheckBox::clicked, this, [this, set](bool on) { write([set, on](AppOption& option) { set(option, on); }); });
        row->addWidget(box, 0, Qt::AlignVCenter);
        return box;
    }

    // Changes a copy, so option_ goes on holding what was last shown. Ticking Vim on an option
    // with English and ASCII punctuation sends those two along unchanged.
    void write(const std::function<void(AppOption&)>& change) {
        AppOption copy = option_;
        change(copy);
        model_.setAppOption(copy);
    }

    SettingsModel& model_;
    AppOption option_;
    QWidget* iconSlot_;
    // The bundle the present icon was made for; empty when the application is not installed.
    std::optional<std::filesystem::path> iconURL_;
    ThemeLabel* name_;
    QComboBox* mode_;
    QCheckBox* punct_;
    QCheckBox* inline_;
    QCheckBox* vim_;
};

} // namespace

AppOptionsView::AppOptionsView(SettingsModel& model, bool smartSetup, QWidget* parent)
    : CardForm(parent), model_(model) {
    addSection(QString(), {new PaneHeader(QStringLiteral("应用"),
                                          QStringLiteral("为编程类等应用设置默认英文（首次进入为英文，之后记住你在该应用里的选择，不影响其他应用）、使用英文标点、关闭内联预编辑或启用 Vim 模式。"),
                                          QStringLiteral("square.grid.2x2"))});
    if (Notice* notice = FrontendNotice::make(model_)) addSection(QString(), {notice});
    card_ = new SmartSetupCard(model_);
    addSection(QString(), {card_});

    listHeader_ = new QLabel;
    listHeader_->setTextFormat(Qt::PlainText);
    rows_ = new KeyedRows(KeyedRows::Style::card);
    // Must come before refresh(), which reaches for the label's parent widget.
    addSection(listHeader_, {rows_}, nullptr);

    connect(&model_, &SettingsModel::revisionChanged, this, &AppOptionsView::scheduleRefresh);
    refresh();

    // The finished signal is connected before the future is set, so a scan that ends at once is
    // not missed. The watcher then deletes itself.
    if (smartSetup) {
        auto* scan = new QFutureWatcher<void>(this);
        connect(scan, &QFutureWatcherBase::finished, scan, &QObject::deleteLater);
        scan->setFuture(model_.scanInstalledApps());
    }
}

QString AppOptionsView::listHeader() const { return listHeader_->text(); }

void AppOptionsView::chooseApp() {
    // Falls back from the system's application folder to the one in the home directory, then to
    // the home directory itself.
    QString start = QStringLiteral("/Applications");
    if (!QFileInfo(start).isDir()) {
        start = QString::fromStdString((BaseDirectories::home() / "Applications").string());
        if (!QFileInfo(start).isDir()) start = QString::fromStdString(BaseDirectories::home().string());
    }
    const auto chosen = FilePanels::chooseFolder(this, start, QStringLiteral("添加"), QString());
    if (!chosen) return;
    const auto app = AppScanner::describe(chosen->toStdString());
    // The identifier is the key of the row and of the stored option, so a bundle without one is
    // ignored.
    if (!app || app->bundleID.empty()) return;
    model_.setAppOption(AppOption{app->bundleID, Mode::English, false, false, false});
}

void AppOptionsView::scheduleRefresh() {
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change signalled during the refresh queues another one. The
        // timer is bound to this pane and does not fire once the pane is gone.
        refreshScheduled_ = false;
        refresh();
    });
}

void AppOptionsView::refresh() {
    const auto options = model_.store().appOptions();
    listHeader_->setText(options.empty() ? QString() : QStringLiteral("已配置的应用"));
    listHeader_->parentWidget()->setVisible(!options.empty());
    QStringList keys;
    for (const auto& option : options) keys << text(option.bundleID);
    // Entries with the same identifier share a row: a, b, a gives the rows a and b, and the loop
    // below leaves the last a showing.
    keys.removeDuplicates();
    keys << addKey;
    rows_->update(keys, [this](const QString& key) { return makeRow(key); });
    // Looked up anew at each refresh, so names and icons follow installs and removals, at the
    // price of describing the bundles again.
    const auto apps = installedApps();
    for (const auto& option : options) {
        const auto found = apps.find(option.bundleID);
        // The cast relies on makeRow() returning an AppOptionRow for each key but addKey. An
        // application that is not installed is shown by its identifier.
        static_cast<AppOptionRow*>(rows_->row(text(option.bundleID)))
            ->display(option, found == apps.end() ? std::nullopt : std::optional(found->second));
    }
}

// Called back by the row list for a key that needs a widget. An option's row is returned blank;
// refresh() fills it right after the update.
QWidget* AppOptionsView::makeRow(const QString& key) {
    if (key != addKey) return new AppOptionRow(model_, key.toStdString());
    auto* add = new BorderlessButton(QStringLiteral("手动添加应用…"), &Theme::accentText);
    add->setSymbol(QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("addApp"));
    connect(add, &QPushButton::clicked, this, &AppOptionsView::chooseApp);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(add);
    layout->addStretch();
    return row;
}

} // namespace tovi
