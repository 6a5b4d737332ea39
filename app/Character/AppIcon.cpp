/*
 * Draws the application icon at a given pixel side: a rounded square in the shared black palette's
 * fill, with the character's done face painted over it in the palette's ink through the same
 * FaceView::paint the widgets use.
 */
#include "app/Character/AppIcon.h"

#include "app/Character/FaceView.h"
#include "app/Drawing/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace brindo {

QImage drawAppIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& palette = Palette::black();

    // A small margin keeps the square off the edge, as desktop icons expect.
    const double margin = side * 0.06;
    const QRectF square(margin, margin, side - 2 * margin, side - 2 * margin);
    QPainterPath background;
    background.addRoundedRect(square, square.width() * 0.24, square.width() * 0.24);
    painter.fillPath(background, palette.fill);

    // The face takes 56% of the square: at side 64 the margin is 3.84, the square 56.32 wide and
    // the face about 31.5 px.
    const double face = square.width() * 0.56;
    const QRectF box(square.center().x() - face / 2, square.center().y() - face / 2, face, face);
    FaceView::paint(painter, box, FaceState::done, palette.ink);
    return image;
}

} // namespace brindo
