#pragma once

#include "platform/Observation/Observation.h"
#include "platform/Shortcuts/Shortcut.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brindo {

class Logger;
class ShortcutSettings;

// Named system-wide shortcuts. Each name has a default; the user's own choice
// is kept in the settings under the key prefix followed by the name, as the
// shortcut's JSON text, or false once the user removed it (so a removed
// shortcut stays removed and does not fall back to the default). A name's
// current shortcut is grabbed from the window system while the service runs,
// and each press calls the name's key-down handlers on the main thread, once
// per press: auto-repeat is ignored, key-up is not reported.
//
// A shortcut another program already holds cannot be grabbed: that is
// logged, and the name simply does not fire. A stored choice without a
// modifier (the recorder never makes one; a hand edit or a damaged file
// might) would take a plain key from every program: it is logged and counts
// as no choice.
class GlobalShortcuts {
public:
    static const QString& keyPrefix();

    // `settings` and `log` must outlive the service.
    GlobalShortcuts(ShortcutSettings& settings, Logger& log);
    virtual ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Makes a name known with its default; declaring it again changes nothing.
    void declare(const QString& name, const Shortcut& defaultShortcut);
    bool isDeclared(const QString& name) const { return defaults_.contains(name); }

    // The stored choice, else the default; nothing once the user removed it.
    std::optional<Shortcut> shortcut(const QString& name) const;
    // Stores the choice (nothing stores false) and grabs it at once.
    void setShortcut(const QString& name, const std::optional<Shortcut>& shortcut);
    // Forgets the stored choice: the default applies again.
    void reset(const QString& name);
    // The display text of a name's current shortcut; nothing once removed.
    std::optional<QString> displayText(const QString& name) const;

    // Removes stored entries of names no longer used.
    void removeStoredEntries(const QStringList& names);

    void onKeyDown(const QString& name, std::function<void()> handler);

    // While paused nothing is grabbed (a recorder takes the keys itself).
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // Told after every change of a name's shortcut.
    Subscription subscribe(std::function<void()> handler) { return changes_.subscribe(std::move(handler)); }

    // The grabbed shortcuts now, for tests.
    std::vector<Shortcut> grabbed() const;

protected:
    // The window system's half. grab() answers false when the shortcut cannot
    // be taken (another program holds it, or the key does not exist here).
    virtual bool grab(const Shortcut& shortcut) = 0;
    virtual void ungrab(const Shortcut& shortcut) = 0;

    // The window system saw a press of a grabbed shortcut.
    void pressed(const Shortcut& shortcut);

    // Lets go of every grab; implementations call it from their destructor,
    // while ungrab() still reaches them.
    void releaseAll();
    // Grabs everything afresh (the keyboard's layout changed under the grabs).
    void regrab();

private:
    class Changes : public ObservableBase {
    public:
        using ObservableBase::notifyChanged;
    };

    // Grabs what should be grabbed and lets go of the rest.
    void sync();
    QString entryKey(const QString& name) const { return keyPrefix() + name; }
    // The shortcut a name's entry holds, whether or not it may be used;
    // nothing for no entry, a removed shortcut or an entry we cannot read.
    std::optional<Shortcut> storedShortcut(const QString& name) const;
    // Logs, once for each, the stored choices that are too plain to grab.
    void reportPlainChoices();

    ShortcutSettings& settings_;
    Logger& log_;
    QHash<QString, Shortcut> defaults_;
    QStringList order_;
    QHash<QString, std::vector<std::function<void()>>> handlers_;
    std::vector<Shortcut> grabbed_;
    std::vector<Shortcut> failed_;
    QHash<QString, Shortcut> refused_;
    bool paused_ = false;
    Changes changes_;
};

// The desktop's shortcuts: grabs on the X server when Qt runs on xcb, else a
// stand-in that registers everything and never fires.
std::unique_ptr<GlobalShortcuts> systemGlobalShortcuts(ShortcutSettings& settings, Logger& log);

// For tests: grabs succeed unless the shortcut is listed as held elsewhere,
// and a press is whatever the test says.
class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    using GlobalShortcuts::GlobalShortcuts;
    ~FakeGlobalShortcuts() override { releaseAll(); }

    // A press of these keys as the window system would report it: only a
    // grabbed shortcut reaches the service.
    void press(const Shortcut& shortcut);

    std::vector<Shortcut> heldElsewhere;

protected:
    bool grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut&) override {}
};

} // namespace brindo
