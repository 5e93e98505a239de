// Photographs the X screen: ScreenGrabber <png> [<x> <y> <#rrggbb>] saves the
// primary screen and, with a point and a colour, fails unless the pixel there
// has that colour. ScreenGrabber <png> --size <w>x<h> fails unless the
// rectangle around everything that is not black (one window on a black
// screen) has that size.
#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const bool sizing = argc == 4 && QByteArray(argv[2]) == "--size";
    if (argc != 2 && argc != 5 && !sizing) {
        std::fprintf(stderr, "usage: ScreenGrabber <png> [<x> <y> <#rrggbb> | --size <w>x<h>]\n");
        return 2;
    }
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (sizing) {
        QRect lit;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) != 0) lit |= QRect(x, y, 1, 1);
        const QString found = QStringLiteral("%1x%2").arg(lit.width()).arg(lit.height());
        if (found != QString::fromLatin1(argv[3])) {
            std::fprintf(stderr, "the window is %s, not %s\n", qPrintable(found), argv[3]);
            return 1;
        }
        return 0;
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
