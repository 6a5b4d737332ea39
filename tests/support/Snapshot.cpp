/*
 * Renders widgets into images for tests and, only when an environment variable names a folder,
 * writes those images there as PNG files.
 */
#include "Snapshot.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace brindo::test {

QImage render(QWidget& widget, qreal devicePixelRatio)
{
    const QSize size = widget.size();
    // Sized in device pixels: a 200x100 widget at ratio 2 gives 400x200, and the ratio set next
    // lets the widget paint in logical coordinates.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined bytes, so unpainted areas are cleared to transparent first.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void saveSnapshot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("BRINDO_SNAPSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    // mkpath creates missing parent folders and also succeeds when the folder already exists.
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace brindo::test
