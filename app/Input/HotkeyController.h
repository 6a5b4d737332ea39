#pragma once

#include "platform/Shortcuts/Shortcut.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace brindo {

class GlobalShortcuts;
class ShortcutRecorder;

// Connects brindo's two global shortcuts to the delegate's handlers: "add"
// (Control-T) opens the add panel and "done" (Control-F) finishes the current
// task, from whichever program is in front. Entries an earlier version
// stored under other names are removed at every launch. The handlers stay
// with the names: a shortcut the user records again takes effect at once.
class HotkeyController {
public:
    static const QString addTask;
    static const QString markDone;
    // What the user knows them by: the titles of their rows in the settings window.
    static const QString addTaskTitle;
    static const QString markDoneTitle;
    static Shortcut defaultAddTask();
    static Shortcut defaultMarkDone();
    // Names an earlier version stored: removed at every launch.
    static const QStringList& legacyNames();

    // Makes both names known to the service with their defaults and titles.
    static void declareNames(GlobalShortcuts& shortcuts);

    // The service must outlive the controller.
    HotkeyController(GlobalShortcuts& shortcuts, std::function<void()> onAddTask, std::function<void()> onMarkDone);

    // "Ctrl+T" as the desktop writes it; nothing once the user removed it.
    std::optional<QString> displayText(const QString& name) const;
    // The settings window's field that re-records a name's shortcut.
    ShortcutRecorder* makeRecorder(const QString& name, QWidget* parent = nullptr) const;

    GlobalShortcuts& shortcuts() const { return shortcuts_; }

private:
    GlobalShortcuts& shortcuts_;
};

} // namespace brindo
