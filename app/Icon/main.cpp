// Writes brindo's application icon as PNG files at build time, one per size.
#include "app/Character/AppIcon.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    // Needs no display: painting goes to an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const int side = QString::fromLocal8Bit(argv[i]).toInt();
        if (side <= 0 || !brindo::drawAppIcon(side).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "could not write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
