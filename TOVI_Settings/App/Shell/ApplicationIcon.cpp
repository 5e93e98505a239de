#include "TOVI_Settings/App/Shell/ApplicationIcon.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>

namespace tovi {

QIcon applicationIcon(const std::optional<std::filesystem::path>& bundle) {
    if (!bundle) return {};
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(bundle->string())));
    if (icon.isNull()) return {};
    // Without an icon theme a bundle is just a folder: no icon of its own.
    const QIcon folder = provider.icon(QAbstractFileIconProvider::Folder);
    if (icon.pixmap(16, 16).toImage() == folder.pixmap(16, 16).toImage()) return {};
    return icon;
}

} // namespace tovi
