// Photographs the X screen: ScreenGrabber <png> [<x> <y> <#rrggbb>] saves the
// primary screen and, with a point and a colour, fails unless the pixel there
// has that colour.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: ScreenGrabber <png> [<x> <y> <#rrggbb>]\n");
        return 2;
    }
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 5) {
        const QColor found = image.pixelColor(std::atoi(argv[2]), std::atoi(argv[3]));
        if (found != QColor(QString::fromLatin1(argv[4]))) {
            std::fprintf(stderr, "pixel %s,%s is %s, not %s\n", argv[2], argv[3], qPrintable(found.name()), argv[4]);
            return 1;
        }
    }
    return 0;
}
