#pragma once

#include "app/Overlay/Controller/NotchController.h"
#include "core/Model/CivilTime.h"
#include "core/Model/DayClock.h"
#include "core/Persistence/SQLiteTaskRepository.h"
#include "core/TaskStore.h"
#include "x11/support/RealServices.h"

#include <QCursor>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace brindo::test {

// The character on the real services over the X server, driven with
// xdotool. Its list, in a database in memory, holds "write intro"; the
// pointer starts away from the top of the screen.
class CharacterTest : public ::testing::Test, protected RealServices {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> why = whyX11Skips({"xdotool"})) {
            GTEST_SKIP() << *why;
        }
        windowSystem = X11WindowSystem::fromQt();
        ASSERT_TRUE(windowSystem);
        store = std::make_unique<TaskStore>(SQLiteTaskRepository::inMemory(),
            DayClock(CivilTime::fixed(QTimeZone::utc()), DayClock::defaultRolloverHour));
        store->add(QStringLiteral("write intro"), false);
        QCursor::setPos(960, 700);
    }

    // The character goes before any window the test itself has shown.
    void TearDown() override { controller.reset(); }

    NotchController& make()
    {
        controller = std::make_unique<NotchController>(*store,
            NotchController::Services{screens, pointer, clock, queue, measurer, windowSystem});
        return *controller;
    }

    std::unique_ptr<TaskStore> store;
    std::unique_ptr<NotchController> controller;
};

} // namespace brindo::test
