/*
 * Finds an application's icon by one of two routes, desktop entry or file icon provider, and
 * returns a null QIcon wherever no distinct icon turns up, so callers need only test isNull().
 */
#include "TOVI_Settings/App/Shared/ApplicationIcon.h"

#include "TOVI_Settings/Model/DesktopEntry.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace tovi {
namespace {

QIcon desktopEntryIcon(const std::filesystem::path& file) {
    const auto entry = DesktopEntry::read(file);
    if (!entry || entry->icon.empty()) return {};
    const QString icon = QString::fromStdString(entry->icon);
    // A name that is not an absolute path is looked up in the icon theme, which gives a null icon
    // when unknown.
    if (!QFileInfo(icon).isAbsolute()) return QIcon::fromTheme(icon);
    if (!QFileInfo(icon).isFile()) return {};
    const QIcon image(icon);
    // A QIcon made from a path is not null even if the image cannot be read; only rendering it
    // shows that.
    return image.pixmap(16, 16).isNull() ? QIcon() : image;
}

} // namespace

QIcon applicationIcon(const std::optional<std::filesystem::path>& application) {
    if (!application) return {};
    if (application->extension() == ".desktop") return desktopEntryIcon(*application);
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(application->string())));
    if (icon.isNull()) return {};
    // Without an icon theme a bundle is just a folder: no icon of its own.
    const QIcon folder = provider.icon(QAbstractFileIconProvider::Folder);
    if (icon.pixmap(16, 16).toImage() == folder.pixmap(16, 16).toImage()) return {};
    return icon;
}

} // namespace tovi
