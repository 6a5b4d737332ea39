#pragma once

#include "platform/Observation/Observation.h"
#include "platform/Shortcuts/KeyboardHold.h"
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
// as no choice. Keys that two names would share (a hand edit again) stay
// with the name declared first; the other name has no shortcut, and that
// is logged too, as one press must not do two things. Once the first name
// lets go of them, the other name's stored keys work again, as they would
// at the next start, and that is logged as well.
class GlobalShortcuts {
public:
    static const QString& keyPrefix();

    // `settings` and `log` must outlive the service.
    GlobalShortcuts(ShortcutSettings& settings, Logger& log);
    virtual ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Makes a name known with its default and the title the user knows it
    // by (the name itself when none is given); declaring it again changes
    // nothing.
    void declare(const QString& name, const Shortcut& defaultShortcut, const QString& title = {});
    bool isDeclared(const QString& name) const { return defaults_.contains(name); }
    QString title(const QString& name) const { return titles_.value(name, name); }

    // The stored choice, else the default; nothing once the user removed it,
    // nor while a name declared earlier has the same keys.
    std::optional<Shortcut> shortcut(const QString& name) const;
    // The declared name other than `except` whose shortcut these keys are.
    std::optional<QString> holder(const Shortcut& keys, const QString& except) const;
    // Stores the choice (nothing stores false) and grabs it at once.
    void setShortcut(const QString& name, const std::optional<Shortcut>& shortcut);
    // Forgets the stored choice: the default applies again.
    void reset(const QString& name);
    // The display text of a name's current shortcut; nothing once removed.
    std::optional<QString> displayText(const QString& name) const;

    // Removes stored entries of names no longer used.
    void removeStoredEntries(const QStringList& names);

    void onKeyDown(const QString& name, std::function<void()> handler);

    // The name opens a window for typing: at each press the keyboard is
    // held for that window (keyboardHold()) before the handlers run.
    void holdKeysAfter(const QString& name);
    virtual KeyboardHold& keyboardHold() = 0;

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

    // The shortcuts now whose press holds the keyboard.
    std::vector<Shortcut> holdingShortcuts() const;
    // Told after every change of the shortcuts, with holdingShortcuts().
    virtual void holdingChanged(const std::vector<Shortcut>&) {}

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
    // The stored choice, else the default, whether or not an earlier name has the keys.
    std::optional<Shortcut> chosen(const QString& name) const;
    // The name declared before `name` that has `keys`.
    std::optional<QString> earlierHolder(const QString& name, const Shortcut& keys) const;
    // Logs, once for each, the choices that are not used: too plain to grab,
    // or keys a name declared earlier has; and a choice that was not used
    // because of the other name and now is, once that name lets go.
    void reportUnusedChoices();

    ShortcutSettings& settings_;
    Logger& log_;
    QHash<QString, Shortcut> defaults_;
    QHash<QString, QString> titles_;
    QStringList order_;
    QHash<QString, std::vector<std::function<void()>>> handlers_;
    QStringList holdingNames_;
    std::vector<Shortcut> grabbed_;
    std::vector<Shortcut> failed_;
    // The unused choices already logged, by name.
    QHash<QString, Shortcut> plainChoices_;
    QHash<QString, Shortcut> sharedChoices_;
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
    // grabbed shortcut reaches the service, and one that holds the keyboard
    // starts holding before its handlers run.
    void press(const Shortcut& shortcut);

    KeyboardHold& keyboardHold() override { return hold; }

    std::vector<Shortcut> heldElsewhere;
    FakeKeyboardHold hold;

protected:
    bool grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut&) override {}
};

} // namespace brindo
