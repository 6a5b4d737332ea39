#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace brindo::test {

// Renders a widget offscreen into an ARGB image at the given device pixel ratio.
QImage render(QWidget& widget, qreal devicePixelRatio = 1.0);

// When BRINDO_SNAPSHOT_DIR is set, writes the image there as <name>.png so
// anyone can look at what a view draws. Does nothing otherwise.
void saveSnapshot(const QImage& image, const QString& name);

} // namespace brindo::test
