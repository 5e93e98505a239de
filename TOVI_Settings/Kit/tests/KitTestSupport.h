#pragma once

#include "TOVI_Settings/Kit/Theme.h"
#include "TOVICore/tests/TestSupport.h"

#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

namespace tovi::test {

// Saves a picture as build/screenshots/<name>.png.
inline void saveScreenshot(const QImage& image, const std::string& name) {
    const auto folder = binaryDir() / "screenshots";
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((folder / (name + ".png")).string()));
}

// Forces an appearance for the life of the value, then restores the platform's.
class ForcedAppearance {
public:
    explicit ForcedAppearance(Theme::Appearance appearance) { Theme::setForcedAppearance(appearance); }
    ~ForcedAppearance() { Theme::setForcedAppearance(std::nullopt); }
    ForcedAppearance(const ForcedAppearance&) = delete;
    ForcedAppearance& operator=(const ForcedAppearance&) = delete;
};

// The descendants of a type; kit widgets carry no meta-object of their own.
template <typename T>
QList<T*> descendants(const QWidget* widget) {
    QList<T*> found;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(child)) found.append(typed);
    return found;
}

template <typename T>
T* descendant(const QWidget* widget) {
    const QList<T*> found = descendants<T>(widget);
    return found.isEmpty() ? nullptr : found.first();
}

// Types text into the widget key by key, any characters included.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

// QTest leaves the modifiers of its last key event as the application's
// keyboard state, which a key recording starts from; a plain key event of the
// window system clears them.
inline void clearHeldModifiers(QWidget& window) {
    QTest::keyRelease(window.windowHandle(), Qt::Key_Shift, Qt::NoModifier);
}

inline QColor pixelAt(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

inline bool sameRgb(const QColor& a, const QColor& b) {
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

} // namespace tovi::test
