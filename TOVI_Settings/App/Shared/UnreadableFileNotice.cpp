/*
 * Keeps a warning label in step with whether one file can be read. The model decides, given the
 * path and a decoding function, and refresh shows its text or hides the notice. That runs on
 * construction, at each revision and once more in addTo, when the form's section takes over from
 * the label as the widget to show or hide.
 */
#include "TOVI_Settings/App/Shared/UnreadableFileNotice.h"

#include "TOVI_Settings/Kit/CardForm.h"
#include "TOVI_Settings/Kit/Theme.h"
#include "TOVI_Settings/Model/SettingsModel.h"
#include "TOVICore/Features/Snippets.h"
#include "TOVICore/Features/TOVIFeatures.h"

namespace tovi {

UnreadableFileNotice::UnreadableFileNotice(SettingsModel& model, std::filesystem::path file,
                                           std::function<bool(const std::string&)> decodes, QWidget* parent)
    : StatusLabel(QStringLiteral("exclamationmark.triangle"), QString(), Theme::font(TextStyle::callout),
                  &Theme::warning, parent),
      model_(model), file_(std::move(file)), decodes_(std::move(decodes)) {
    setObjectName(QStringLiteral("unreadableFileNotice"));
    connect(&model_, &SettingsModel::revisionChanged, this, &UnreadableFileNotice::refresh);
    refresh();
}

UnreadableFileNotice* UnreadableFileNotice::forFeatures(SettingsModel& model) {
    // The path is worked out once here, so a notice stays with the file it was made for.
    return new UnreadableFileNotice(model, TOVIFeatures::file(model.paths()), &TOVIFeatures::decodes);
}

UnreadableFileNotice* UnreadableFileNotice::forSnippets(SettingsModel& model) {
    return new UnreadableFileNotice(model, Snippets::file(model.paths()), &Snippets::decodes);
}

void UnreadableFileNotice::addTo(CardForm& form) {
    section_ = form.addSection(QString(), {this});
    section_->setObjectName(QStringLiteral("unreadableFile"));
    // The constructor's refresh ran without a section, so the new one has yet to be shown or
    // hidden.
    refresh();
}

void UnreadableFileNotice::refresh() {
    const auto notice = model_.unreadableFileNotice(file_, decodes_);
    setText(QString::fromStdString(notice.value_or("")));
    QWidget* shown = section_ ? section_ : this;
    // Before it has a parent it only hides: shown, it would be a window of its own.
    if (!notice) shown->hide();
    else if (shown->parentWidget()) shown->show();
}

} // namespace tovi
