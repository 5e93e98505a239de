/*
 * Turns a symbol name into a tinted icon: symbolFile() finds the bundled SVG, tintedSymbolImage()
 * renders it, and a static cache keeps the result until the program ends. QPixmap and the unlocked
 * static tables tie icon() to the GUI thread.
 */
#include "TOVI_Settings/Kit/Symbols.h"

#include "TOVIPanel/SymbolImage.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QtDebug>
#include <cmath>

namespace tovi {

namespace {

// The kit's own symbols, then the candidate panel's (which the kit shares).
QString symbolFile(const QString& name) {
    // The first folder wins, so a kit symbol hides a panel symbol of the same name.
    for (const auto& folder : {QStringLiteral(":/TOVISettingsKit/symbols/"), QStringLiteral(":/TOVIPanel/symbols/")}) {
        const QString file = folder + name + QStringLiteral(".svg");
        if (QFile::exists(file)) return file;
    }
    return {};
}

} // namespace

bool Symbols::contains(const QString& name) { return !symbolFile(name).isEmpty(); }

QIcon Symbols::icon(const QString& name, const QColor& color, int size) {
    static QHash<QString, QIcon> cache;
    static QSet<QString> warned;
    const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // rgba() includes the alpha, so a translucent shade of a colour gets its own entry.
    const QString key = name + u'|' + QString::number(color.rgba(), 16) + u'|' + QString::number(size) + u'|' +
                        QString::number(ratio);
    if (const auto cached = cache.constFind(key); cached != cache.constEnd()) return *cached;

    const QString file = symbolFile(name);
    if (file.isEmpty()) {
        if (!warned.contains(name)) {
            warned.insert(name);
            qWarning("Symbols: no symbol named \"%s\"", qUtf8Printable(name));
        }
        return {};
    }
    // Rendered in device pixels and then marked with the ratio: size 13 at ratio 1.5 is 19.5,
    // rounded up to 20 pixels.
    auto image = tintedSymbolImage(file, static_cast<int>(std::ceil(size * ratio)), color);
    // A failure is not cached, so the next call tries again.
    if (!image) return {};
    image->setDevicePixelRatio(ratio);
    const QIcon icon(QPixmap::fromImage(*image));
    cache.insert(key, icon);
    return icon;
}

} // namespace tovi
