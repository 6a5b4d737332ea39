#include "app/Overlay/NotchRootView.h"

#include <algorithm>

namespace brindo {

NotchRootView::Background NotchRootView::background(const NotchModel& model)
{
    const bool expanded = model.isExpanded.get();
    const std::optional<PanelRect>& input = model.inputRect.get();
    const PanelRect& compact = model.compactRect.get();
    const bool isPill = model.isPill.get();

    Background shape;
    double baseRadius = kNotchRadius;
    if (expanded) {
        shape.rect = model.expandedRect.get();
        baseRadius = kExpandedRadius;
    } else if (input) {
        shape.rect = input->united(compact);
        baseRadius = kInputRadius;
    } else {
        shape.rect = compact;
        if (model.flatBottom.get()) {
            baseRadius = 0;
        } else if (isPill) {
            baseRadius = kPillRadius;
        }
    }
    // A radius never exceeds half the shorter side, so small shapes stay whole.
    const double halfSide = std::min(shape.rect.w(), shape.rect.h()) * 0.5;
    const double openRadius = std::min(halfSide, baseRadius);
    const double attachedRadius = isPill ? std::min(halfSide, kAttachedPillRadius) : 0;
    const bool opensUp = model.opensUp.get();
    shape.topRadius = opensUp ? openRadius : attachedRadius;
    shape.bottomRadius = opensUp ? attachedRadius : openRadius;
    return shape;
}

double NotchRootView::rowY(const NotchModel& model)
{
    if (model.isExpanded.get() && model.opensUp.get()) {
        return model.expandedRect.get().minY();
    }
    return model.compactRect.get().minY();
}

PanelRect NotchRootView::listFrame(const NotchModel& model)
{
    const PanelRect& expanded = model.expandedRect.get();
    const PanelRect& compact = model.compactRect.get();
    return PanelRect(expanded.minX(), rowY(model) + compact.h(), expanded.w(), expanded.h() - compact.h());
}

} // namespace brindo
