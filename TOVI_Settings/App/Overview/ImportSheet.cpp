/*
 * Lists what an import from a RIME folder would do and starts that import. The chosen folder leads
 * to the plan: refreshPlan() asks SquirrelImporter for its actions, turns each into a row and
 * updates the import button. This happens when the sheet is shown and when another folder is
 * chosen, while the button also follows the model's deploy state. Confirming closes the sheet and
 * hands the model the folder, not the plan on display. The static text functions turn an action
 * and its English skip reason into the Chinese wording of a row.
 */
#include "TOVI_Settings/App/Overview/ImportSheet.h"

#include "TOVI_Settings/Kit/ElidedLabel.h"
#include "TOVI_Settings/Kit/FilePanels.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/SheetFrame.h"
#include "TOVI_Settings/Kit/SymbolLabel.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Model/SettingsModel.h"

#include "TOVICore/Support/BaseDirectories.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <map>
#include <string_view>

namespace tovi {
namespace {

using Kind = SquirrelImporter::Action::Kind;

// How a plan row looks: its symbol, text style and colour.
struct RowLook {
    QString symbol;
    TextStyle style;
    // Filled with a Theme function such as &Theme::text, not with a colour value.
    ThemeLabel::Color color;
};

// Each known kind returns inside the switch, and the last line only serves a value outside them. A
// new kind needs a case both here and in rowText().
RowLook look(const SquirrelImporter::Action& action) {
    switch (action.kind) {
    case Kind::copy:
        // The same prefix test is in rowText(), which marks these files as merged; change both
        // together, or the symbol and the text will disagree.
        return {action.name.starts_with("custom_phrase") ? QStringLiteral("text.quote") : QStringLiteral("doc.on.doc"),
                TextStyle::callout, &Theme::text};
    case Kind::importCustom: return {QStringLiteral("square.stack.3d.up"), TextStyle::callout, &Theme::accentText};
    case Kind::importSnapshots:
        return {QStringLiteral("chart.bar.doc.horizontal"), TextStyle::callout, &Theme::text};
    // Smaller and fainter than the rest, so the entries that will be imported stand out.
    case Kind::skip: return {QStringLiteral("minus.circle"), TextStyle::caption, &Theme::tertiaryText};
    }
    return {};
}

// The row is returned without a parent; it gets one when refreshPlan() adds it to the list's
// layout.
QWidget* planRow(const SquirrelImporter::Action& action) {
    const RowLook style = look(action);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Aligned to the top so that the symbol stays beside the first line when a long text wraps.
    layout->addWidget(new SymbolLabel(style.symbol, style.color, 14), 0, Qt::AlignTop);
    auto* text = new ThemeLabel(ImportSheet::rowText(action), Theme::font(style.style), style.color);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

// The source path on the secondary fill of a field.
class SourceField : public QWidget {
public:
    explicit SourceField(ElidedLabel* label) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A faint tint of the current text colour, so it contrasts with light and dark backgrounds
        // alike. It is read at each paint, which is why an appearance change below only has to ask
        // for a repaint.
        QColor fill = Theme::text();
        fill.setAlphaF(0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (Theme::isAppearanceChange(event)) update();
    }
};

} // namespace

// A copied custom_phrase.txt reads "custom_phrase.txt · 合并短语", while another copied file shows
// just its name. A skipped build folder with the reason "compiled output; TOVI rebuilds it" reads
// "build — 跳过：部署产物，托维会重新生成".
QString ImportSheet::rowText(const SquirrelImporter::Action& action) {
    const QString name = QString::fromStdString(action.name);
    switch (action.kind) {
    case Kind::copy: return action.name.starts_with("custom_phrase") ? name + QStringLiteral(" · 合并短语") : name;
    case Kind::importCustom:
        // The target is read without a check, so an importCustom action must carry one.
        return name + QStringLiteral(" → 手写补丁层（") + QString::fromStdString(action.target->customName()) +
               QStringLiteral("）");
    case Kind::importSnapshots: return name + QStringLiteral("/ 词频快照 → 部署后合并");
    case Kind::skip: return name + QStringLiteral(" — 跳过：") + skipReason(action.reason);
    }
    return name;
}

// Translates by exact match, so the keys must equal the importer's reasons letter for letter. A
// reason that isn't in the table is shown as it came, in English.
QString ImportSheet::skipReason(const std::string& reason) {
    // The keys only view their text, which works because string literals live as long as the
    // program. It also lets find() look up a std::string without copying it.
    static const std::map<std::string_view, QString> chinese{
        {"compiled output; TOVI rebuilds it", QStringLiteral("部署产物，托维会重新生成")},
        {"per-installation identity", QStringLiteral("本机安装的标识")},
        {"per-installation state", QStringLiteral("本机安装的状态")},
        {"Squirrel frontend defaults; TOVI ships tovi.yaml", QStringLiteral("鼠须管前端的默认设置，托维自带 tovi.yaml")},
        {"Windows frontend", QStringLiteral("小狼毫（Windows）前端的设置")},
        {"librime trash folder", QStringLiteral("librime 的回收文件夹")},
        {"version control metadata", QStringLiteral("版本管理数据")},
        {"Finder metadata", QStringLiteral("访达的元数据")},
        {"TOVI workspace folder; kept as it is", QStringLiteral("托维的工作文件夹，保持原样")},
        {"hidden file or folder, not Rime data", QStringLiteral("隐藏的文件或文件夹，不是 RIME 数据")},
        {"repository file, not Rime data", QStringLiteral("代码仓库的文件，不是 RIME 数据")},
        {"live LevelDB; merged through sync snapshots instead", QStringLiteral("正在使用的 LevelDB 词库，改由同步快照合并")},
        {"installation.yaml selects a different sync directory", QStringLiteral("installation.yaml 指定了另一个同步目录")},
        {"file name is not UTF-8 text", QStringLiteral("文件名不是 UTF-8 文本")},
        {"symbolic link to a folder; not followed", QStringLiteral("指向文件夹的符号链接，不跟随")},
        {"symbolic link that leads to no regular file", QStringLiteral("符号链接没有指向普通文件")},
        {"special file (FIFO, socket or device), not Rime data",
         QStringLiteral("特殊文件（管道、套接字或设备），不是 RIME 数据")},
        {"folder, not a patch file", QStringLiteral("是文件夹，不是补丁文件")},
    };
    const auto found = chinese.find(reason);
    return found != chinese.end() ? found->second : QString::fromStdString(reason);
}

ImportSheet::ImportSheet(SettingsModel& model, std::filesystem::path source, QWidget* parent)
    : QDialog(parent),
      model_(model),
      source_(std::move(source)),
      sourceLabel_(new ElidedLabel(Qt::ElideMiddle)),
      choose_(new QPushButton(QStringLiteral("选择文件夹…"))),
      rows_(new QWidget),
      rowsLayout_(new QVBoxLayout(rows_)),
      cancel_(new QPushButton(QStringLiteral("取消"))),
      import_(new ProminentButton(QStringLiteral("导入并部署"))) {
    setWindowTitle(QStringLiteral("导入 RIME 配置"));
    setFixedWidth(620);
    SheetFrame::attach(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new SymbolLabel(QStringLiteral("square.and.arrow.down.on.square"), &Theme::accentText, 28),
                      0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new ThemeLabel(QStringLiteral("导入 RIME 配置"), Theme::font(TextStyle::title3, QFont::DemiBold),
                                     &Theme::text));
    auto* subtitle = new ThemeLabel(
        QStringLiteral("方案、词库、自定义短语（全拼 / 双拼）、lua 扩展、配色与词频快照。只读取来源目录，不会修改它。"),
        Theme::font(TextStyle::callout), &Theme::secondaryText);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    sourceLabel_->setFont(mono);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(8);
    sourceRow->addWidget(new SourceField(sourceLabel_), 1);
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus. Turning that off here and for the cancel button leaves Enter to the import button.
    choose_->setAutoDefault(false);
    sourceRow->addWidget(choose_);
    column->addLayout(sourceRow);

    auto* planBox = new QGroupBox(QStringLiteral("导入计划"));
    planBox->setFont(Theme::font(TextStyle::headline));
    auto* planLayout = new QVBoxLayout(planBox);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the view, so long rows wrap; with the horizontal bar off there
    // would be no way to scroll to text cut off at the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(220);
    scroll->setMaximumHeight(320);
    rows_->setFont(Theme::font(TextStyle::body));
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    scroll->setWidget(rows_);
    planLayout->addWidget(scroll);
    column->addWidget(planBox);

    auto* note = new ThemeLabel(QStringLiteral("自定义短语表会与 TOVI 里已有的词条合并（重复自动跳过）；你在 TOVI "
                                               "设置里改过的选项保持不变；被替换的文件备份到 tovi/backup/。"),
                                Theme::font(TextStyle::caption), &Theme::secondaryText);
    note->setWordWrap(true);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    import_->setDefault(true);
    buttons->addWidget(import_);
    column->addLayout(buttons);

    connect(choose_, &QPushButton::clicked, this, &ImportSheet::choose);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, &ImportSheet::startImport);
    // A deployment can start or end while the sheet is open, and the button has to follow it.
    connect(&model_, &SettingsModel::deployStateChanged, this, &ImportSheet::updateImportButton);
    // Only the path is shown at this point. The plan is still empty, so the button starts disabled
    // until showEvent() has the folder read.
    sourceLabel_->setText(sourceText());
    updateImportButton();
}

void ImportSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the program reads the folder again.
    if (!event->spontaneous()) refreshPlan();
}

void ImportSheet::choose() {
    // The picker opens at the current source, or at the home folder while none is chosen.
    const std::filesystem::path start = source_.empty() ? BaseDirectories::home() : source_;
    const auto folder = FilePanels::chooseFolder(
        this, QString::fromStdString(start.string()), QStringLiteral("选择"),
        QStringLiteral("选择一个 RIME 用户目录（例如 Fcitx 5 或 IBus 的 RIME 目录，或它们的备份）"));
    // A cancelled picker returns nothing, and the source and its plan stay as they are.
    if (folder) setSource(folder->toStdString());
}

QString ImportSheet::sourceText() const {
    return source_.empty() ? QStringLiteral("尚未选择文件夹") : QString::fromStdString(source_.string());
}

void ImportSheet::setSource(std::filesystem::path source) {
    // Stored first, because both the label's text and the new plan are made from source_.
    source_ = std::move(source);
    sourceLabel_->setText(sourceText());
    refreshPlan();
}

void ImportSheet::refreshPlan() {
    // If planning throws, the assignment doesn't happen and plan_ would still hold the previous
    // folder's actions. The handler empties it so that they can't be shown or enable the button
    // for the new folder.
    try {
        // No folder chosen yet: nothing to plan (an empty path would list the current folder).
        plan_ = source_.empty() ? std::vector<SquirrelImporter::Action>()
                                : SquirrelImporter(model_.paths(), source_).plan().actions;
    } catch (const std::exception&) {
        plan_.clear();  // a folder that can't be listed has nothing to import
    }
    // Empties the layout from the front until takeAt() finds nothing more. The stretch at the end
    // is an item without a widget, hence the check.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so the old row is hidden at once to keep it
            // from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes the layout item to the caller. Deleting it doesn't delete the widget,
        // which belongs to rows_.
        delete item;
    }
    // An empty plan has two causes, and the text tells them apart: no folder chosen yet, or a
    // folder that yields nothing to import.
    if (plan_.empty()) {
        const QString text = source_.empty() ? QStringLiteral("选择文件夹后，这里列出要导入的内容")
                                             : QStringLiteral("该目录里没有可导入的 RIME 配置");
        rowsLayout_->addWidget(new ThemeLabel(text, Theme::font(TextStyle::callout), &Theme::secondaryText));
    }
    for (const auto& action : plan_) rowsLayout_->addWidget(planRow(action));
    // Takes up the spare height, so a short plan stays at the top of the list.
    rowsLayout_->addStretch();
    updateImportButton();
}

void ImportSheet::updateImportButton() {
    // Needs both a plan and no deployment under way. It is called whenever either of them changes,
    // so a new condition here needs its own trigger too.
    import_->setEnabled(!plan_.empty() && model_.deployState().kind != SettingsModel::DeployState::Kind::deploying);
}

void ImportSheet::startImport() {
    // accept() runs whatever is connected to the dialog's end, which may destroy the sheet. The
    // model and the path are therefore taken into locals first, and no member is used after it.
    SettingsModel& model = model_;
    const std::filesystem::path source = source_;
    accept();
    model.importSquirrel(source);
}

} // namespace tovi
