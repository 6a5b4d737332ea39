#pragma once

#include "app/Overlay/Model/Colorway.h"
#include "app/Drawing/ViewContext.h"
#include "app/Tour/TourDemo.h"
#include "core/GhostPlacement.h"
#include "core/TourStep.h"

#include <QSizeF>
#include <QString>

#include <optional>

class QWidget;

namespace brindo {

class Screens;

// The picture of a tour step: a film on the add, peek, time and colours
// steps, the done shortcut's key caps on the finish step, none otherwise.
struct StepPicture {
    TourStep step = TourStep::welcome;
    QString addKey;
    QString doneKey;
    Colorway colorway = Colorway::black;
    GhostPlacement placement;

    // The film the step shows, if any.
    std::optional<TourDemo::Kind> demoKind() const;
    // The finish step spells its shortcut; a removed one has no keys to show.
    bool showsKeycaps() const;
    bool hasPicture() const { return demoKind() || showsKeycaps(); }

    // The picture's view, or none; the card owns it.
    QWidget* make(ViewContext context, const Screens* screens, QWidget* parent) const;
    QSizeF fittingSize(const TextMeasurer& measurer) const;

    bool operator==(const StepPicture&) const = default;
};

} // namespace brindo
