/*
 * Chooses a tour step's picture: a demo film when demoKind maps the step, otherwise key caps for a
 * finish step whose shortcut still has keys, otherwise nothing. make and fittingSize test in the
 * same order, so the size measured always belongs to the widget built.
 */
#include "app/Tour/StepPicture.h"

#include "app/Tour/Keycaps.h"

namespace brindo {

std::optional<TourDemo::Kind> StepPicture::demoKind() const
{
    switch (step) {
    case TourStep::add:
        return TourDemo::Kind::addTask;
    case TourStep::peek:
        return TourDemo::Kind::seeYourDay;
    case TourStep::time:
        return TourDemo::Kind::timer;
    case TourStep::colors:
        return TourDemo::Kind::colors;
    case TourStep::welcome:
    case TourStep::finish:
    case TourStep::move:
    case TourStep::done:
        // With no default, every TourStep is listed, so a new step must be placed here or in the
        // cases above.
        break;
    }
    return std::nullopt;
}

bool StepPicture::showsKeycaps() const
{
    return step == TourStep::finish && !Keycaps::keys(doneKey).isEmpty();
}

QWidget* StepPicture::make(ViewContext context, const Screens* screens, QWidget* parent) const
{
    if (const auto kind = demoKind()) {
        return new TourDemo(*kind, colorway, placement, addKey, context, screens, parent);
    }
    if (showsKeycaps()) {
        return new Keycaps(doneKey, context.measurer, parent);
    }
    // No picture: the caller receives null and must handle it.
    return nullptr;
}

QSizeF StepPicture::fittingSize(const TextMeasurer& measurer) const
{
    if (const auto kind = demoKind()) {
        return TourDemo::fittingSize(*kind, addKey, measurer);
    }
    if (showsKeycaps()) {
        return Keycaps::fittingSize(doneKey, measurer);
    }
    // An empty size when there is no picture.
    return {};
}

} // namespace brindo
