/*
 * Turns keysyms into composed text with the compose table of the current locale, creating the
 * context, table and state on the first feed. Each feed advances one shared compose state and
 * answers whether the key passes, is held in a sequence, or completes one with its text; reset()
 * drops a sequence half typed.
 */
#include "platform/Shortcuts/KeyComposer.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <clocale>

namespace brindo {

KeyComposer::~KeyComposer()
{
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
}

bool KeyComposer::load()
{
    if (loaded_) {
        return state_ != nullptr;
    }
    // Set before any step can fail, so a missing table is looked for only once, and later calls
    // just report whether a state exists.
    loaded_ = true;
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) {
        return false;
    }
    // The locale the program runs in, as the toolkit's own composing takes
    // it; the plain one when that has no table.
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    for (const char* name : {locale, "C"}) {
        if (name != nullptr && table_ == nullptr) {
            table_ = xkb_compose_table_new_from_locale(context_, name, XKB_COMPOSE_COMPILE_NO_FLAGS);
        }
    }
    if (table_ != nullptr) {
        state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    return state_ != nullptr;
}

KeyComposer::Result KeyComposer::feed(quint32 keysym)
{
    // A composer that could not load passes every key, and so does a key the table ignores, such
    // as a modifier.
    if (!load() || xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) {
        return {};
    }
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_COMPOSING:
        return {Step::composing, {}};
    case XKB_COMPOSE_COMPOSED: {
        std::array<char, 64> text {};
        const int length = xkb_compose_state_get_utf8(state_, text.data(), text.size());
        xkb_compose_state_reset(state_);
        // A whole sequence that yields no text still swallows its keys.
        if (length <= 0) {
            return {Step::composing, {}};
        }
        return {Step::composed, QString::fromUtf8(text.data(), length)};
    }
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(state_);
        return {};
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return {};
}

void KeyComposer::reset()
{
    if (state_ != nullptr) {
        xkb_compose_state_reset(state_);
    }
}

} // namespace brindo
