/*
 * Holds the names, titles and Control-T and Control-F defaults of the two global shortcuts, and
 * registers them with GlobalShortcuts. The constructor first clears stored entries under the
 * legacy names, then declares both names and asks for key holding after "add". It then hands both
 * handlers to the service. displayText() and makeRecorder() go through the same service reference.
 */
#include "app/Input/HotkeyController.h"

#include "platform/Shortcuts/GlobalShortcuts.h"
#include "platform/Shortcuts/ShortcutRecorder.h"

namespace brindo {

// The service stores and finds each shortcut by these names.
const QString HotkeyController::addTask = QStringLiteral("add");
const QString HotkeyController::markDone = QStringLiteral("done");
const QString HotkeyController::addTaskTitle = QStringLiteral("add a task");
const QString HotkeyController::markDoneTitle = QStringLiteral("finish current task");

Shortcut HotkeyController::defaultAddTask()
{
    return {Qt::Key_T, Qt::ControlModifier};
}

Shortcut HotkeyController::defaultMarkDone()
{
    return {Qt::Key_F, Qt::ControlModifier};
}

const QStringList& HotkeyController::legacyNames()
{
    // This list is built once on first call and shared afterwards.
    static const QStringList names{QStringLiteral("addTask"), QStringLiteral("markDone"), QStringLiteral("tourNext")};
    return names;
}

void HotkeyController::declareNames(GlobalShortcuts& shortcuts)
{
    shortcuts.declare(addTask, defaultAddTask(), addTaskTitle);
    shortcuts.declare(markDone, defaultMarkDone(), markDoneTitle);
}

HotkeyController::HotkeyController(GlobalShortcuts& shortcuts, std::function<void()> onAddTask,
    std::function<void()> onMarkDone)
    : shortcuts_(shortcuts)
{
    // Old entries are removed before the current names are declared.
    shortcuts.removeStoredEntries(legacyNames());
    declareNames(shortcuts);
    // The add field is typed into at once: what comes before it can take
    // the keys waits for it.
    shortcuts.holdKeysAfter(addTask);
    // Each handler is moved into the service and stays bound to its name.
    shortcuts.onKeyDown(addTask, std::move(onAddTask));
    shortcuts.onKeyDown(markDone, std::move(onMarkDone));
}

std::optional<QString> HotkeyController::displayText(const QString& name) const
{
    return shortcuts_.displayText(name);
}

ShortcutRecorder* HotkeyController::makeRecorder(const QString& name, QWidget* parent) const
{
    return new ShortcutRecorder(shortcuts_, name, parent);
}

} // namespace brindo
