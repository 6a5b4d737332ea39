/*
 * Keeps named global shortcuts: declared defaults, choices stored in settings under one key per
 * name, and key-down handlers. chosen gives a name's keys: the stored choice, unless it was
 * removed, cannot be read or is too plain, and otherwise the default. shortcut then drops them
 * when a name declared earlier already resolves to the same keys, so order_ settles conflicts.
 * sync reports unused choices, ungrabs keys no longer wanted, grabs new ones, and logs each
 * failure once. Declaring, setting, resetting and pausing all end in sync.
 */
#include "platform/Shortcuts/GlobalShortcuts.h"

#include "platform/Log/Logger.h"
#include "platform/Shortcuts/ShortcutSettings.h"

#include <algorithm>

namespace brindo {

namespace {

bool contains(const std::vector<Shortcut>& list, const Shortcut& shortcut)
{
    return std::find(list.begin(), list.end(), shortcut) != list.end();
}

// An entry that says the user removed the shortcut. The native settings
// format gives a stored false back as the text "false".
bool isRemoved(const QVariant& value)
{
    // A false from in-memory settings arrives as a bool; the native format returns text.
    if (value.typeId() == QMetaType::Bool) {
        return !value.toBool();
    }
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("false");
}

// Whether `unused` is news for `name`: the last one said for it was other keys, or none.
bool isNews(QHash<QString, Shortcut>& said, const QString& name, const std::optional<Shortcut>& unused)
{
    // Forgetting the record lets the same keys be reported again if they come back.
    if (!unused) {
        said.remove(name);
        return false;
    }
    // The same keys twice in a row are news only once.
    if (said.contains(name) && said.value(name) == *unused) {
        return false;
    }
    said.insert(name, *unused);
    return true;
}

} // namespace

const QString& GlobalShortcuts::keyPrefix()
{
    static const QString prefix = QStringLiteral("shortcuts/");
    return prefix;
}

GlobalShortcuts::GlobalShortcuts(ShortcutSettings& settings, Logger& log)
    : settings_(settings)
    , log_(log)
{
}

GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::declare(const QString& name, const Shortcut& defaultShortcut, const QString& title)
{
    // A repeated declaration keeps the first default, title and place in the order.
    if (defaults_.contains(name)) {
        return;
    }
    defaults_.insert(name, defaultShortcut);
    if (!title.isEmpty()) {
        titles_.insert(name, title);
    }
    order_.append(name);
    // Synced at once, so a new name's keys are grabbed straight away.
    sync();
}

std::optional<Shortcut> GlobalShortcuts::storedShortcut(const QString& name) const
{
    const QVariant stored = settings_.value(entryKey(name));
    // No entry and a removal both give none; fromJson decides whether the text is readable.
    if (!stored.isValid() || isRemoved(stored)) {
        return std::nullopt;
    }
    return Shortcut::fromJson(stored.toString());
}

std::optional<Shortcut> GlobalShortcuts::chosen(const QString& name) const
{
    // A removal beats the default: a default of ctrl+alt+P with a stored false gives no shortcut.
    if (isRemoved(settings_.value(entryKey(name)))) {
        return std::nullopt;
    }
    // An entry we cannot read is as good as none, and so is one that is too plain.
    if (const std::optional<Shortcut> chosen = storedShortcut(name); chosen && !chosen->isTooPlain()) {
        return chosen;
    }
    const auto found = defaults_.constFind(name);
    if (found == defaults_.cend()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> GlobalShortcuts::earlierHolder(const QString& name, const Shortcut& keys) const
{
    // Only names declared before `name` can block it; the loop stops at `name` itself.
    for (const QString& earlier : std::as_const(order_)) {
        if (earlier == name) {
            break;
        }
        // shortcut(earlier) resolves earlier conflicts first. If A, B and C all want ctrl+K, A
        // keeps it, B is blocked by A, and C is also blocked by A.
        if (shortcut(earlier) == keys) {
            return earlier;
        }
    }
    return std::nullopt;
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const QString& name) const
{
    const std::optional<Shortcut> candidate = chosen(name);
    // The blocked name gets nothing, not its default.
    if (candidate && earlierHolder(name, *candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<QString> GlobalShortcuts::holder(const Shortcut& keys, const QString& except) const
{
    for (const QString& name : std::as_const(order_)) {
        if (name != except && shortcut(name) == keys) {
            return name;
        }
    }
    return std::nullopt;
}

void GlobalShortcuts::setShortcut(const QString& name, const std::optional<Shortcut>& shortcut)
{
    // Clearing, or keys with no JSON form, store false, which chosen treats as removed; reset is
    // what brings the default back.
    const std::optional<QString> json = shortcut ? shortcut->json() : std::nullopt;
    if (json) {
        settings_.setValue(entryKey(name), *json);
    } else {
        settings_.setValue(entryKey(name), false);
    }
    sync();
    // Listeners are told after sync, so the grabs already match.
    changes_.notifyChanged();
}

void GlobalShortcuts::reset(const QString& name)
{
    // Deleting the entry, rather than storing false, brings the default back.
    settings_.remove({entryKey(name)});
    sync();
    changes_.notifyChanged();
}

std::optional<QString> GlobalShortcuts::displayText(const QString& name) const
{
    const std::optional<Shortcut> current = shortcut(name);
    if (!current) {
        return std::nullopt;
    }
    return current->displayText();
}

void GlobalShortcuts::removeStoredEntries(const QStringList& names)
{
    QStringList keys;
    for (const QString& name : names) {
        keys.append(entryKey(name));
    }
    // Unlike reset, this neither syncs nor notifies.
    settings_.remove(keys);
}

void GlobalShortcuts::onKeyDown(const QString& name, std::function<void()> handler)
{
    handlers_[name].push_back(std::move(handler));
}

void GlobalShortcuts::holdKeysAfter(const QString& name)
{
    if (!holdingNames_.contains(name)) {
        holdingNames_.append(name);
        // Reported only when a name is new to the list.
        holdingChanged(holdingShortcuts());
    }
}

std::vector<Shortcut> GlobalShortcuts::holdingShortcuts() const
{
    std::vector<Shortcut> keys;
    // While paused nothing is held.
    if (paused_) {
        return keys;
    }
    for (const QString& name : std::as_const(holdingNames_)) {
        if (const std::optional<Shortcut> current = shortcut(name); current && !contains(keys, *current)) {
            keys.push_back(*current);
        }
    }
    return keys;
}

void GlobalShortcuts::setPaused(bool paused)
{
    if (paused_ == paused) {
        return;
    }
    paused_ = paused;
    // Pausing syncs with nothing wanted, so every key is ungrabbed; unpausing grabs them again.
    sync();
}

std::vector<Shortcut> GlobalShortcuts::grabbed() const
{
    return grabbed_;
}

void GlobalShortcuts::pressed(const Shortcut& keys)
{
    if (paused_) {
        return;
    }
    // Handlers may change the shortcuts: decide who is called first.
    std::vector<std::function<void()>> calls;
    // Collected before any call, so handlers that change shortcuts do not change who is called for
    // this press.
    for (const QString& name : std::as_const(order_)) {
        if (shortcut(name) == keys) {
            const auto& list = handlers_.value(name);
            calls.insert(calls.end(), list.begin(), list.end());
        }
    }
    for (const auto& call : calls) {
        call();
    }
}

void GlobalShortcuts::releaseAll()
{
    for (const Shortcut& shortcut : grabbed_) {
        ungrab(shortcut);
    }
    // Cleared so the next sync grabs every key anew.
    grabbed_.clear();
}

void GlobalShortcuts::regrab()
{
    releaseAll();
    // Releasing first makes sync call grab for every wanted key again.
    sync();
}

void GlobalShortcuts::reportUnusedChoices()
{
    for (const QString& name : std::as_const(order_)) {
        // Kept only when a stored choice exists and is too plain.
        std::optional<Shortcut> plain = storedShortcut(name);
        if (plain && !plain->isTooPlain()) {
            plain.reset();
        }
        if (isNews(plainChoices_, name, plain)) {
            log_.error(QStringLiteral("Not using the shortcut %1 stored for \"%2\": without ctrl, alt or super it "
                                      "would fire while typing")
                           .arg(plain->displayText(), name));
        }
        std::optional<Shortcut> shared = chosen(name);
        // holder is set only when an earlier name took the chosen keys.
        const std::optional<QString> holder = shared ? earlierHolder(name, *shared) : std::nullopt;
        if (!holder) {
            shared.reset();
        }
        // Read before isNews overwrites the record.
        const auto wasShared = sharedChoices_.constFind(name);
        const std::optional<Shortcut> left =
            wasShared != sharedChoices_.cend() ? std::optional(*wasShared) : std::nullopt;
        // Example: B stored ctrl+K while A held it, then A moved. Now shared is none, but left is
        // ctrl+K and shortcut(B) is ctrl+K, so the info line is logged.
        if (isNews(sharedChoices_, name, shared)) {
            log_.error(QStringLiteral("Not using the shortcut %1 for \"%2\": \"%3\" already uses it")
                           .arg(shared->displayText(), name, *holder));
        } else if (left && !shared && shortcut(name) == left) {
            // The other name let go of the keys: they work for this one from now on.
            log_.info(QStringLiteral("Now using the shortcut %1 for \"%2\": no other shortcut uses it any more")
                          .arg(left->displayText(), name));
        }
    }
}

void GlobalShortcuts::sync()
{
    // Reports come first and judge the new state.
    reportUnusedChoices();
    std::vector<Shortcut> wanted;
    // Paused: nothing is wanted, so the loop below ungrabs everything.
    if (!paused_) {
        for (const QString& name : std::as_const(order_)) {
            const std::optional<Shortcut> current = shortcut(name);
            if (current && !contains(wanted, *current)) {
                wanted.push_back(*current);
            }
        }
    }
    std::vector<Shortcut> kept;
    for (const Shortcut& held : grabbed_) {
        if (contains(wanted, held)) {
            kept.push_back(held);
        } else {
            ungrab(held);
        }
    }
    // Kept keys stay in their earlier order; new grabs are appended.
    grabbed_ = kept;
    std::vector<Shortcut> failed;
    for (const Shortcut& shortcut : wanted) {
        if (contains(grabbed_, shortcut)) {
            continue;
        }
        if (grab(shortcut)) {
            grabbed_.push_back(shortcut);
            continue;
        }
        failed.push_back(shortcut);
        // Said once, not again at every re-grab of the same keys.
        if (!contains(failed_, shortcut)) {
            log_.error(QStringLiteral("Could not take the shortcut %1: another program holds it")
                           .arg(shortcut.displayText()));
        }
    }
    // While paused, nothing is wanted and failed is empty. Keeping failed_ means unpausing does
    // not log the same failures again.
    if (!paused_) {
        failed_ = failed;
    }
    // Reported after every sync, changed or not.
    holdingChanged(holdingShortcuts());
}

void FakeGlobalShortcuts::press(const Shortcut& shortcut)
{
    // Only grabbed keys reach pressed, as a real grab would deliver. hold.holding is set only for
    // keys in the holding set.
    const std::vector<Shortcut> held = grabbed();
    if (contains(held, shortcut)) {
        if (contains(holdingShortcuts(), shortcut)) {
            hold.holding = true;
        }
        pressed(shortcut);
    }
}

bool FakeGlobalShortcuts::grab(const Shortcut& shortcut)
{
    // Keys listed in heldElsewhere fail as if another program held them.
    return !contains(heldElsewhere, shortcut);
}

} // namespace brindo
