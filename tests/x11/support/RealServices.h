#pragma once

#include "platform/Animation/AnimationDriver.h"
#include "platform/Panels/X11WindowSystem.h"
#include "platform/Pointer/QtPointer.h"
#include "platform/Scheduling/Clock.h"
#include "platform/Scheduling/QtMainQueue.h"
#include "platform/Screens/QtScreens.h"
#include "platform/Text/QtTextMeasurer.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindo::test {

// Why a test that drives the X server cannot run here, or nothing when it
// can: it needs the toolkit on an X server and each of `programs` installed.
inline std::optional<std::string> whyX11Skips(const std::vector<const char*>& programs = {})
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return "needs an X server";
    }
    for (const char* program : programs) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            return std::string("needs ") + program;
        }
    }
    return std::nullopt;
}

// The services the program runs on, the real ones over this process's
// display. The window system is the fixture's to connect once the test is
// known to run on X.
struct RealServices {
    SystemClock clock;
    QtMainQueue queue;
    AnimationDriver driver{clock, queue};
    QtScreens screens{queue};
    QtPointer pointer{screens};
    QtTextMeasurer measurer;
    std::shared_ptr<X11WindowSystem> windowSystem;
};

} // namespace brindo::test
