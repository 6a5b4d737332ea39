// Draws brindo's application icon from the character's own face, so the icon
// always matches the character: the happy face in white on a black rounded
// square. Run at build time; writes one PNG per size given.
#include "app/Character/FaceView.h"
#include "app/Overlay/Model/Palette.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage drawIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const brindo::Palette& palette = brindo::Palette::black();

    // A small margin keeps the square off the edge, as desktop icons expect.
    const double margin = side * 0.06;
    const QRectF square(margin, margin, side - 2 * margin, side - 2 * margin);
    QPainterPath background;
    background.addRoundedRect(square, square.width() * 0.24, square.width() * 0.24);
    painter.fillPath(background, palette.fill);

    const double face = square.width() * 0.56;
    const QRectF box(square.center().x() - face / 2, square.center().y() - face / 2, face, face);
    brindo::FaceView::paint(painter, box, brindo::FaceState::done, palette.ink);
    return image;
}

} // namespace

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
        if (side <= 0 || !drawIcon(side).save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "could not write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
