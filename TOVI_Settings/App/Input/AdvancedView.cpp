/*
 * Edits one target's hand-written patch file as plain text and keeps a save only if a dry-run
 * deploy accepts it. load fills the editor and remembers both the file's bytes and the text shown:
 * loadedBytes_ reveals changes made elsewhere, loadedText_ tells whether the user has edited. save
 * checks the syntax, compares the file with loadedBytes_, writes, and starts the dry run, whose
 * end either confirms the text or puts the former files back. Automatic deployment is paused from
 * before the write until endSave, so each way out after the pause has to go through endSave.
 */
#include "TOVI_Settings/App/Input/AdvancedView.h"

#include "TOVI_Settings/App/Input/RerunOnboardingButton.h"
#include "TOVI_Settings/Kit/LabelButton.h"
#include "TOVI_Settings/Kit/PaneHeader.h"
#include "TOVI_Settings/Kit/ProminentButton.h"
#include "TOVI_Settings/Kit/Spinner.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Kit/ThemeLabel.h"
#include "TOVI_Settings/Kit/PickerSelection.h"
#include "TOVI_Settings/Model/Futures.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Support/FileError.h"
#include "TOVICore/Support/FileIO.h"
#include "TOVICore/Workspace/ConfigValue.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>

namespace tovi {

namespace fs = std::filesystem;

namespace {

// Counts lines separated by newlines; a long line that wraps still counts as one.
constexpr int messageLines = 4;

QFont monospaced(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The message as shown: its first lines, the last one cut short with "…" when
// there are more.
QString shownMessage(const QString& message) {
    QStringList lines = message.split(QLatin1Char('\n'));
    // Four lines pass unchanged. Of six, the first four are kept and "…" is added to the fourth;
    // setValidation puts the whole text in the tooltip.
    if (lines.size() <= messageLines) return message;
    lines = lines.mid(0, messageLines);
    lines.last() += QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

// A file's bytes, or its absence, as they were before a save, so that a failed
// save puts them back exactly, whatever they hold.
struct FileState {
    fs::path file;
    // No value means that the file was absent, which differs from an empty file: restore removes
    // the file in the first case and writes zero bytes in the second.
    std::optional<std::string> bytes;

    // Throws when the file exists but can't be read.
    static FileState of(const fs::path& file) {
        if (!itemExists(file)) return {file, std::nullopt};
        // Cleared first so that an error left by an earlier call isn't reported as the reason for
        // this one. If the read fails without setting errno, EIO stands in.
        errno = 0;
        auto bytes = readFileIfPresent(file);
        if (!bytes) throw fs::filesystem_error("read", file, std::error_code(errno ? errno : EIO, std::generic_category()));
        return {file, std::move(bytes)};
    }

    void restore() const {
        // A file that was absent before is removed if the save created it; if it is still absent
        // there is nothing to do.
        if (bytes) writeFileAtomically(file, *bytes);
        else if (itemExists(file)) fs::remove(file);
    }
};

// The target's hand-written layer and its managed patch file: the write may
// change both (it adopts a hand-made patch file into the layer).
struct SavedFiles {
    FileState imported;
    FileState managed;

    void restore() const {
        imported.restore();
        managed.restore();
    }
};

} // namespace

AdvancedView::AdvancedView(SettingsModel& model, QWidget* parent)
    : PaneColumn(false, new QWidget, parent), model_(model) {
    auto* header = new PaneHeader(
        QStringLiteral("高级"),
        QStringLiteral("直接编辑手写补丁层（tovi/imported/*.custom.yaml），语法与 RIME 的 custom.yaml 相同。"),
        QStringLiteral("wrench.and.screwdriver"));

    auto* pickerLabel = new QLabel(QStringLiteral("配置"));
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("target"));
    picker_->setFixedWidth(280);
    pickerLabel->setBuddy(picker_);
    userFolder_ = new LabelButton(QStringLiteral("打开用户目录"), QStringLiteral("folder"));
    logs_ = new LabelButton(QStringLiteral("日志"), QStringLiteral("doc.text.magnifyingglass"));
    onboarding_ = new RerunOnboardingButton;
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(pickerLabel);
    controls->addWidget(picker_);
    controls->addStretch();
    controls->addWidget(userFolder_);
    controls->addWidget(logs_);
    controls->addWidget(onboarding_);

    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setAccessibleName(QStringLiteral("配置文本"));
    editor_->setFont(monospaced(13));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab and Shift+Tab leave the editor for the buttons (YAML indents with spaces).
    editor_->setTabChangesFocus(true);

    message_ = new ThemeLabel(QString(), monospaced(Theme::font(TextStyle::caption).pixelSize()), &Theme::warning);
    message_->setObjectName(QStringLiteral("message"));
    // Messages carry parser and deploy output, so characters that look like markup must appear as
    // they are.
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    message_->hide();
    revert_ = new QPushButton(QStringLiteral("还原"));
    save_ = new ProminentButton(QStringLiteral("校验并保存"));
    // Fixes the width while the label is there, since setValidating empties it and the button
    // would otherwise shrink around the spinner.
    save_->setMinimumWidth(save_->sizeHint().width());
    spinner_ = new Spinner(14, save_);
    spinner_->hide();
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(message_, 1, Qt::AlignTop);
    // Its own width, at the trailing end, whether a message shows or not.
    footer->addWidget(revert_, 0, Qt::AlignTop | Qt::AlignRight);
    footer->addWidget(save_, 0, Qt::AlignTop);

    content()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);  // the editor takes the height left
    auto* stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(header);
    stack->addLayout(controls);
    stack->addWidget(editor_, 1);
    stack->addLayout(footer);

    activateOnListSelection(picker_);
    // activated comes from the user's choice and not from setCurrentIndex, so refilling the list
    // doesn't reload the editor over unsaved text.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        target_ = picker_->itemData(index).toString().toStdString();
        load();
    });
    connect(userFolder_, &QPushButton::clicked, this, [this] { openFolder(model_.paths().userDataDir); });
    connect(logs_, &QPushButton::clicked, this, [this] { openFolder(model_.paths().logDir); });
    connect(editor_, &QPlainTextEdit::textChanged, this, &AdvancedView::updateButtons);
    // Changes the editor alone; the file isn't touched, and textChanged then updates the buttons.
    connect(revert_, &QPushButton::clicked, this, [this] { editor_->setPlainText(loadedText_); });
    connect(save_, &QPushButton::clicked, this, &AdvancedView::save);
    auto* saveShortcut = new QAction(QStringLiteral("校验并保存"), this);
    saveShortcut->setShortcut(QKeySequence::Save);
    // Works while the focus is in the pane or one of its children, such as the editor.
    saveShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(saveShortcut);
    connect(saveShortcut, &QAction::triggered, this, [this] {
        // The action has no enabled state of its own, so it follows the button: no save without
        // edits or during a running check.
        if (save_->isEnabled()) save();
    });
    connect(&model_, &SettingsModel::revisionChanged, this, [this] { refreshSoon_.request(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) followFile();
    });

    // No file is read yet; the first showEvent does that. Until then the editor and loadedText_
    // are both empty, so both buttons start disabled.
    refreshTargets();
    applyColors();
    updateButtons();
}

// Pairs of the id stored in the picker and the title shown. For the schemas "a" and "b" the order
// is default, a, b, tovi.
std::vector<std::pair<std::string, QString>> AdvancedView::targets(const std::vector<std::string>& enabledSchemas) {
    std::vector<std::pair<std::string, QString>> targets{{"default", QStringLiteral("default · 全局")}};
    for (const std::string& id : enabledSchemas) targets.emplace_back(id, fromUtf8(id) + QStringLiteral(" · 方案"));
    targets.emplace_back("tovi", QStringLiteral("tovi · 外观与应用"));
    return targets;
}

// The reverse of the ids from targets: an id other than the two fixed ones is taken as a schema.
ConfigTarget AdvancedView::configTarget(const std::string& id) {
    if (id == "default") return ConfigTarget::defaultConfig();
    if (id == "tovi") return ConfigTarget::frontend();
    return ConfigTarget::schema(id);
}

void AdvancedView::showEvent(QShowEvent* event) {
    PaneColumn::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window
    // returns. Reloading then would throw away unsaved text.
    if (!event->spontaneous()) load();
}

void AdvancedView::changeEvent(QEvent* event) {
    PaneColumn::changeEvent(event);
    if (Theme::isAppearanceChange(event)) applyColors();
}

// A target that left the list stays selected, shown with no current entry.
void AdvancedView::refreshTargets() {
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    for (const auto& [id, title] : targets(model_.reader().pendingSchemas())) picker_->addItem(title, fromUtf8(id));
    // findData gives -1 for a target that is gone, which clears the picker's current entry.
    // target_ itself is untouched, so load and save still work on it.
    picker_->setCurrentIndex(picker_->findData(fromUtf8(target_)));
}

// Replaces the editor's text without asking, so callers that must keep edits check for them first,
// as followFile does.
void AdvancedView::load() {
    QString text;
    loadedBytes_.reset();
    try {
        loadedBytes_ = readFileIfPresent(model_.store().layers().importedURL(configTarget(target_)));
        // A missing file takes the same path as a failed read. loadedBytes_ stays without a value,
        // which matches what FileState::of gives for an absent file, so the first save can create
        // it.
        if (!loadedBytes_) throw std::runtime_error("unreadable");
        text = QString::fromUtf8(*loadedBytes_);
    } catch (const std::exception&) {
        // For the target default this is "# default.custom.yaml" followed by "patch:". It becomes
        // loadedText_ too, so the template alone doesn't count as an edit.
        text = QStringLiteral("# ") + fromUtf8(target_) + QStringLiteral(".custom.yaml\npatch:\n");
    }
    loadedText_ = text;
    editor_->setPlainText(loadedText_);
    setValidation(std::nullopt);
    updateButtons();
}

void AdvancedView::followFile() {
    // Runs when the application becomes active again. Unsaved edits win over a changed file; save
    // detects the difference later.
    if (validating_ || editor_->toPlainText() != loadedText_) return;
    try {
        // With equal bytes the editor is left alone, because setting its text again would lose the
        // cursor position and undo history.
        if (readFileIfPresent(model_.store().layers().importedURL(configTarget(target_))) == loadedBytes_) return;
    } catch (const std::exception&) {
        return;
    }
    load();
}

void AdvancedView::save() {
    if (validating_) return;
    const ConfigTarget target = configTarget(target_);
    const QString captured = editor_->toPlainText();
    const std::string text = captured.toStdString();
    const ConfigLayers layers = model_.store().layers();

    // A read failure is held back until the text has been parsed, so a syntax error is reported
    // first. Both checks return before anything is written.
    std::optional<std::string> readError;
    std::optional<SavedFiles> saved;
    try {
        saved = SavedFiles{FileState::of(layers.importedURL(target)), FileState::of(layers.shimURL(target))};
    } catch (const std::exception& error) {
        readError = userFacingDescription(error);
    }
    try {
        ConfigValue::parse(text);
    } catch (const std::exception& error) {
        setValidation(QStringLiteral("YAML 语法错误：") + fromUtf8(error.what()));
        return;
    }
    if (readError) {
        setValidation(QStringLiteral("读取原配置失败，未保存：") + fromUtf8(*readError));
        return;
    }
    // Changed elsewhere since it was read (an editor, the tool): nothing is
    // written over it unasked. "还原" now brings its new content; saving again
    // replaces it.
    if (saved->imported.bytes != loadedBytes_) {
        // Remembering the new bytes is what lets a second save pass this comparison, provided the
        // file doesn't change once more.
        loadedBytes_ = saved->imported.bytes;
        if (loadedBytes_) loadedText_ = QString::fromUtf8(*loadedBytes_);
        setValidation(QStringLiteral("这个文件在别处被修改过，未保存。按「还原」载入修改后的内容，或再按「校验并保存」用这里的内容替换它。"));
        updateButtons();
        return;
    }
    if (!model_.readyToWrite()) {
        setValidation(QStringLiteral("保存失败：") + fromUtf8(model_.lastError().value_or("")));
        return;
    }

    // From here on the picker and save button are locked, so target_ can't be changed through the
    // picker and no second save starts before the dry run ends.
    setValidating(true);
    model_.pauseAutoDeploy();
    try {
        layers.writeImported(target, text);
        // Keeps followFile and the next save from taking the pane's own write for a change made
        // elsewhere. loadedText_ keeps the former text until the check passes, so "还原" still leads
        // back to it.
        loadedBytes_ = text;
        model_.setHasPendingChanges(true);
        model_.setLastError(std::nullopt);
    } catch (const std::exception& error) {
        model_.setLastError(userFacingDescription(error));
    }
    // Raised after a failed write too, since the files may have changed before the error.
    model_.setRevision(model_.revision() + 1);
    // The error was cleared just above if the write succeeded, so one that is set here belongs to
    // this save.
    if (model_.lastError()) {
        setValidation(QStringLiteral("保存失败：") + fromUtf8(*model_.lastError()));
        endSave(model_, this);
        return;
    }

    // The dry run may outlive the pane: its end runs with the model and finds
    // the pane, if still there, through the pointer.
    SettingsModel* model = &model_;
    QPointer<AdvancedView> view(this);
    const auto run = model_.deployer().run({"deploy", "--dry-run"});
    // The handler holds its own copies of the former files and the saved text, so it can roll back
    // even when the pane is gone.
    whenFinished(run, model, [model, view, run, saved = *saved, captured] {
        const DeployService::CommandResult result = run.result();
        if (result.ok) {
            if (view) {
                // The text that was checked, not the editor's present content: the editor stays
                // usable during the run, and anything typed since then still counts as an edit.
                view->loadedText_ = captured;
                view->setValidation(QStringLiteral("✓ 校验通过，正在自动应用"));
            }
        } else {
            try {
                // Only the files go back. The editor keeps the rejected text so that the user can
                // correct it.
                saved.restore();
                model->setHasPendingChanges(true);
                model->setLastError(std::nullopt);
            } catch (const std::exception& error) {
                model->setLastError(userFacingDescription(error));
            }
            model->setRevision(model->revision() + 1);
            // lastError was cleared if the rollback succeeded, so a value here means that the
            // rollback failed.
            const QString message =
                model->lastError()
                    ? QStringLiteral("部署校验失败，回滚失败：") + fromUtf8(*model->lastError())
                    : QStringLiteral("部署校验失败，已回滚：\n") + fromUtf8(DeployService::summarize(result.output));
            if (view) {
                // The file holds its former bytes again, so the next comparison has to start from
                // them.
                view->loadedBytes_ = saved.imported.bytes;
                view->setValidation(message);
            }
        }
        endSave(*model, view);
    });
}

// Takes the pane as a pointer that may be null: deployment must resume even if the pane was closed
// during the dry run.
void AdvancedView::endSave(SettingsModel& model, AdvancedView* view) {
    if (view) view->setValidating(false);
    model.resumeAutoDeploy();
}

void AdvancedView::setValidation(std::optional<QString> validation) {
    validation_ = std::move(validation);
    message_->setVisible(validation_.has_value());
    message_->setText(shownMessage(validation_.value_or(QString())));
    message_->setToolTip(validation_.value_or(QString()));
    // The leading "✓" alone selects the success colour, so a new success message has to start with
    // it.
    message_->setColor(validation_ && validation_->startsWith(QStringLiteral("✓")) ? &Theme::success : &Theme::warning);
}

void AdvancedView::setValidating(bool validating) {
    validating_ = validating;
    picker_->setEnabled(!validating);
    save_->setText(validating ? QString() : QStringLiteral("校验并保存"));
    spinner_->setVisible(validating);
    // Centres the spinner in the emptied button: with a width of 100 and a spinner of 14, its left
    // edge is at 43.
    spinner_->move((save_->width() - spinner_->width()) / 2, (save_->height() - spinner_->height()) / 2);
    updateButtons();
}

void AdvancedView::updateButtons() {
    const bool edited = editor_->toPlainText() != loadedText_;
    revert_->setEnabled(edited);
    // A running check blocks saving but not reverting.
    save_->setEnabled(edited && !validating_);
}

// The palette holds plain colour values, so changeEvent calls this again whenever the appearance
// changes.
void AdvancedView::applyColors() {
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Base, Theme::card());
    palette.setColor(QPalette::Text, Theme::text());
    editor_->setPalette(palette);
}

void AdvancedView::openFolder(const fs::path& folder) const {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // and the click then does nothing.
    if (fs::is_directory(folder, error)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

} // namespace tovi
