#!/usr/bin/env bash
# The add field is a desktop's text field while its title is typed, on the
# real brindo beside a terminal that records every byte: a screen locker locks
# over it, Alt-Tab and Control-comma take the keys elsewhere and close it,
# dead keys, Compose sequences and an input method (IBus, a session bus of the
# test's own) compose in titles typed before and after the field shows and in
# one typed whole while brindo is busy, and what is typed after each Return
# reaches the terminal exactly. Keys and modifiers left down are read after
# every step and again 2 s later.
# Usage: focus_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }
# The keyboard map goes back to plain US whatever happens.
at_exit "setxkbmap us -option 2>/dev/null"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal
start_brindo_to_type_beside

# --- A screen locker locks over an open field (it exits at once when it
# cannot take the keyboard), and the field is as it was once it is unlocked.
mark_terminal
xdotool key ctrl+t type --args 1 --delay 20 "lock"
check "lock: the field opens" eventually 5 field_open
i3lock -n -c 204060 >"$work/i3lock.log" 2>&1 &
locker=$!
started+=("$locker")
# i3lock gives up within a second or two when it cannot grab.
sleep 3
check "lock: i3lock has locked the screen over the open field" runs "$locker" || log "$(cat "$work/i3lock.log")"
# Its colour covers the screen where the field lies.
screen_is_locked() { [ "$(import -window root -crop 1x1+960+20 -depth 8 txt:- 2>/dev/null | grep -o '#204060')" = "#204060" ]; }
check "lock: the lock's colour covers the field" screen_is_locked
end_processes "$locker"
xdotool type --args 1 --delay 20 "ed" key Return type --args 1 --delay 5 "after lock"
check "lock: typing goes on in the field once unlocked" eventually 10 stored_once "locked"
check "lock: what follows the Return reaches the terminal" eventually 5 terminal_has "after lock"
nothing_held "lock"

# --- Alt-Tab, openbox's own key, moves the keyboard to another window: the
# field closes without adding, and what is typed next goes there.
spawn xterm -xrm 'XTerm*allowSendEvents: true' -title brindo-e2e-other -geometry 60x8+1000+500 \
    -e sh -c 'stty raw -echo && exec cat >"$0"' "$work/other"
other_window() { xdotool search --onlyvisible --name '^brindo-e2e-other$' 2>/dev/null | head -n1; }
eventually 10 other_window >/dev/null
other="$(other_window)"
check "alt-tab: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t type --args 1 --delay 20 "switched"
check "alt-tab: the field opens with the keyboard" eventually 5 field_has_keyboard
xdotool key alt+Tab
focused_elsewhere() { local f; f="$(xdotool getwindowfocus 2>/dev/null)"; [ "$f" = "$other" ] || [ "$f" = "$terminal" ]; }
check "alt-tab: the keyboard goes to a window of the desktop's" eventually 5 focused_elsewhere
check "alt-tab: the field closes" eventually 5 field_closed
went_to="$(xdotool getwindowfocus)"
xdotool type --args 1 --delay 20 "next"
other_got() { [ "$(cat "$work/other" 2>/dev/null)" = "$1" ]; }
if [ "$went_to" = "$other" ]; then
    check "alt-tab: what is typed next reaches the window switched to" eventually 5 other_got "next"
else
    check "alt-tab: what is typed next reaches the window switched to" eventually 5 terminal_has "next"
fi
sleep 1
check "alt-tab: nothing is stored" stored_nowhere "switched"
check "alt-tab: nor what was typed after" stored_nowhere "switchednext"
end_processes "$(pgrep -f 'brindo-e2e-other' | head -n1)" 2>/dev/null
nothing_held "alt-tab"

# --- Control-comma from the field brings the settings window, which gets
# what is typed next; nothing of it becomes a title. Once with the field
# shown, once typed straight after Control-T.
settings_window() { xdotool search --onlyvisible --name '^brindo$' 2>/dev/null | while read -r w; do
        [ "$w" != "$(character_window)" ] && echo "$w"; done | head -n1; }
settings_focused() { local s; s="$(settings_window)"; [ -n "$s" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$s" ]; }
for when in shown ahead; do
    check "settings $when: the terminal has the keyboard" eventually 10 focus_terminal
    tasks_before="$(sql "SELECT count(*) FROM tasks;")"
    mark_terminal
    if [ "$when" = shown ]; then
        xdotool key ctrl+t
        eventually 5 field_has_keyboard
        xdotool type --args 1 --delay 20 "abc" key ctrl+comma
    else
        xdotool key ctrl+t type --args 1 --delay 20 "abc" key ctrl+comma
    fi
    check "settings $when: the settings window has the keyboard" eventually 10 settings_focused
    check "settings $when: the field closes" eventually 5 field_closed
    xdotool type --args 1 --delay 20 "xyz" key Return
    sleep 1
    check "settings $when: nothing is stored" eval '[ "$(sql "SELECT count(*) FROM tasks;")" = "$tasks_before" ]'
    check "settings $when: nothing reached the terminal" terminal_has ""
    # Closed as its title bar's cross does.
    wmctrl -i -c "$(settings_window)"
    eventually 5 eval '[ -z "$(settings_window)" ]'
    check "settings $when: the terminal has the keyboard again" eventually 10 focus_terminal
    nothing_held "settings $when"
done

# --- Dead keys and Compose sequences: typed once the field shows, typed
# straight after Control-T, and typed whole with its Return while brindo
# waits on another program's lock (the field then has it without the focus).
check "the terminal has the keyboard again" eventually 10 focus_terminal
compose_round() { # compose_round NAME LAYOUT... -- KEYS... -- EXPECTED
    local name="$1"; shift
    local layout=() keys=() when title
    while [ "$1" != -- ]; do layout+=("$1"); shift; done; shift
    while [ "$1" != -- ]; do keys+=("$1"); shift; done; shift
    setxkbmap "${layout[@]}"
    for when in shown ahead busy; do
        title="$1 $when"
        mark_terminal
        case "$when" in
            shown)
                xdotool key ctrl+t
                eventually 5 field_has_keyboard
                xdotool key --delay 30 "${keys[@]}" type --args 1 " $when" key Return type --args 1 --delay 5 "next"
                ;;
            ahead)
                xdotool key ctrl+t key --delay 30 "${keys[@]}" type --args 1 " $when" key Return \
                    type --args 1 --delay 5 "next"
                ;;
            busy)
                # Control-F's save waits on the lock: the add is typed whole meanwhile.
                hold_file "$db"
                holds
                let_go_in 3
                xdotool key ctrl+f
                sleep 0.5
                xdotool key ctrl+t key --delay 30 "${keys[@]}" type --args 1 " $when" key Return \
                    type --args 1 --delay 5 "next"
                ;;
        esac
        check "$name $when: what follows the Return reaches the terminal" eventually 5 terminal_has "next" \
            || log "terminal: $(terminal_got | od -c | head -n3)"
        check "$name $when: stored as composed" eventually 15 stored_once "$title" \
            || log "stored: $(sql 'SELECT title FROM tasks ORDER BY id DESC LIMIT 3;' | tr '\n' '|')"
        [ "$when" = busy ] && end_hold
        eventually 10 field_closed
        nothing_held "$name $when"
    done
    setxkbmap us -option
}
compose_round "french dead circumflex" fr -- f dead_circumflex e t e -- "fête"
compose_round "us intl dead acute" us -variant intl -- c a f dead_acute e -- "café"
compose_round "compose key" us -option compose:ralt -- Multi_key apostrophe e space Multi_key o c -- "é ©"

# --- An input method: IBus with a post-fix method (e then ' gives é) that
# keeps the last letter uncommitted until the next key; the Return commits it
# into the title. brindo alone uses it: the terminal takes plain keys.
stop_brindo
eval "$(dbus-launch --sh-syntax)"
started+=("$DBUS_SESSION_BUS_PID")
spawn ibus-daemon --panel=disable --single --replace
# Setting the engine answers 1 even when it took: what counts is the engine read back.
ibus_ready() {
    ibus engine m17n:t:latn-post >/dev/null 2>&1
    [ "$(ibus engine 2>/dev/null)" = m17n:t:latn-post ]
}
if check "ibus: the post-fix method is on" eventually 60 ibus_ready; then
    QT_IM_MODULE=ibus start_brindo_to_type_beside
    for when in shown ahead; do
        mark_terminal
        if [ "$when" = shown ]; then
            xdotool key ctrl+t
            eventually 5 field_open
            sleep 0.4
            xdotool key --delay 40 c a f e apostrophe space n a i quotedbl v e space $(echo "$when" | sed 's/./& /g') \
                key Return type --args 1 --delay 5 "next"
        else
            xdotool key ctrl+t key --delay 40 c a f e apostrophe space n a i quotedbl v e space $(echo "$when" | sed 's/./& /g') \
                key Return type --args 1 --delay 5 "next"
        fi
        check "ibus $when: what follows the Return reaches the terminal" eventually 5 terminal_has "next" \
            || log "terminal: $(terminal_got | od -c | head -n3)"
        check "ibus $when: stored as composed, its last letter too" eventually 10 stored_once "café naïve $when" \
            || log "stored: $(sql 'SELECT title FROM tasks ORDER BY id DESC LIMIT 3;' | tr '\n' '|')"
        eventually 10 field_closed
        nothing_held "ibus $when"
    done
    # Typed whole, Return and all, while an earlier add's save waits: the
    # field never has the focus, and no input method may keep a letter of it
    # (the post-fix method holds most letters a moment). Its words come as
    # typed, uncomposed.
    for round in 1 2 3; do
        mark_terminal
        first="wait $round"
        busy="the quick brown fox jumps over the lazy dog $round"
        hold_file "$db"
        if check "ibus busy $round: another program holds the database" holds; then
            let_go_in 3
            xdotool key ctrl+t type --args 1 --delay 5 "$first" key Return key ctrl+t \
                type --args 1 --delay 2 "$busy" key Return type --args 1 --delay 5 "next"
            check "ibus busy $round: what follows the Return reaches the terminal" eventually 10 terminal_has "next" \
                || log "terminal: $(terminal_got | od -c | head -n3)"
            check "ibus busy $round: the title typed while the save waited is whole" eventually 15 stored_once "$busy" \
                || log "stored: $(sql 'SELECT title FROM tasks ORDER BY id DESC LIMIT 3;' | tr '\n' '|')"
            check "ibus busy $round: the first is stored too" eventually 5 stored_once "$first"
        fi
        end_hold
        eventually 10 field_closed
        nothing_held "ibus busy $round"
    done
fi

log "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
