/*
 * Keeps a palette as a dynamic property on a widget and resolves it by walking up the parent
 * widgets. Setting or clearing repaints the subtree only when the palette the widget itself
 * resolves actually changes.
 */
#include "app/Drawing/PaletteEnvironment.h"

#include <QVariant>
#include <QWidget>

namespace brindo {

namespace {

constexpr const char* kPaletteProperty = "brindo.palette";

void repaintSubtree(QWidget* view)
{
    view->update();
    // findChildren searches recursively by default, so every descendant repaints, not only the
    // direct children.
    const auto children = view->findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->update();
    }
}

} // namespace

Palette PaletteEnvironment::palette(const QWidget* view)
{
    for (const QWidget* each = view; each != nullptr; each = each->parentWidget()) {
        const QVariant value = each->property(kPaletteProperty);
        if (value.isValid()) {
            return value.value<Palette>();
        }
    }
    return Palette::black();
}

void PaletteEnvironment::setPalette(QWidget* view, const Palette& palette)
{
    // Read before the property is set, so an inherited palette counts too.
    const Palette before = PaletteEnvironment::palette(view);
    view->setProperty(kPaletteProperty, QVariant::fromValue(palette));
    if (before != palette) {
        repaintSubtree(view);
    }
}

void PaletteEnvironment::clearPalette(QWidget* view)
{
    if (!hasOwnPalette(view)) {
        return;
    }
    const Palette before = palette(view);
    view->setProperty(kPaletteProperty, QVariant());
    // For example, clearing a palette equal to the parent's leaves the resolved palette the same,
    // so nothing repaints.
    if (before != palette(view)) {
        repaintSubtree(view);
    }
}

bool PaletteEnvironment::hasOwnPalette(const QWidget* view)
{
    return view->property(kPaletteProperty).isValid();
}

} // namespace brindo
