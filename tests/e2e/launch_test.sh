#!/usr/bin/env bash
# Drives the real brindo binary on the X display given in DISPLAY, as a user
# would: global shortcuts and typing through xdotool, the database read with
# sqlite3, windows found with xdotool and measured with xwininfo.
# Usage: launch_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
mkdir -p "$artefacts"
work="$(mktemp -d)"
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
db="$XDG_DATA_HOME/Brindo/brindo.sqlite"

passed=0
failed=0
pid=""

log() { printf '%s\n' "$*" >&2; }
pass() { passed=$((passed + 1)); log "ok: $1"; }
fail() { failed=$((failed + 1)); log "FAILED: $1"; shot "failed-$(echo "$1" | tr -c 'a-z0-9' '-')"; }
check() { # check NAME COMMAND...
    local name="$1"; shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}
shot() { import -window root "$artefacts/$1.png" 2>/dev/null || true; }
sql() { sqlite3 -batch -noheader "$db" "$1" 2>/dev/null; }

# Waits up to $1 seconds for the command to succeed.
eventually() {
    local timeout="$1"; shift
    local deadline=$((SECONDS + timeout))
    while ! "$@"; do
        [ $SECONDS -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

start_brindo() {
    "$bin" >"$work/brindo.log" 2>&1 &
    pid=$!
}

stop_brindo() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null
    fi
    pid=""
}

cleanup() {
    stop_brindo
    rm -rf "$work"
}
trap cleanup EXIT

# The character's window: brindo's visible window that sits at the top edge.
character_window() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        if [ "${Y:-1}" -eq 0 ] && [ "${HEIGHT:-0}" -ge 20 ] && [ "${HEIGHT:-0}" -le 60 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

centred_at_top() {
    local id
    id="$(character_window)" || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    local screen_width
    screen_width="$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1]; exit }')"
    local centre=$((X + WIDTH / 2))
    [ $((centre - screen_width / 2)) -le 2 ] && [ $((screen_width / 2 - centre)) -le 2 ]
}

# The horizontal centre of the character's window (the brindo window 20 to 60 high nearest the top).
character_centre() {
    local id best_y=100000 centre=""
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        if [ "${HEIGHT:-0}" -ge 20 ] && [ "${HEIGHT:-0}" -le 60 ] && [ "${Y:-100000}" -lt "$best_y" ]; then
            best_y=$Y
            centre=$((X + WIDTH / 2))
        fi
    done
    [ -n "$centre" ] && echo "$centre"
}
character_on_right() { local c; c="$(character_centre)" && [ "$c" -gt 1500 ]; }
character_in_middle() { local c; c="$(character_centre)" && [ "$c" -gt 900 ] && [ "$c" -lt 1020 ]; }

# The keyboard is with one of brindo's windows (the add panel once it is open).
brindo_has_focus() {
    local focused
    focused="$(xdotool getwindowfocus 2>/dev/null)" || return 1
    xprop -id "$focused" WM_CLASS 2>/dev/null | grep -q '"brindo"'
}

# Opens the add panel with the shortcut and types a title once it has the keyboard.
add_task() { # add_task TITLE [KEY]
    xdotool key ctrl+t
    eventually 5 brindo_has_focus || return 1
    xdotool type --delay 20 "$1"
    xdotool key "${2:-Return}"
}

task_row() { sql "SELECT title, IFNULL(duration_minutes, ''), status FROM tasks WHERE title = '$1';"; }
has_task() { [ "$(task_row "$1")" = "$2" ]; }

# The pointer rests away from the character, so its list stays folded.
xdotool mousemove 200 800

# A focused window of another program, to see that brindo takes no focus.
xmessage -geometry 300x100+100+300 "someone else's window" &
other=$!
eventually 5 xdotool search --onlyvisible --class xmessage >/dev/null
other_window="$(xdotool search --onlyvisible --class xmessage | head -n1)"
xdotool windowactivate --sync "$other_window" 2>/dev/null || xdotool windowfocus "$other_window"

# 1. First launch: the character shows at the top centre, without taking focus.
start_brindo
check "character appears at the top centre" eventually 20 centred_at_top
shot "01-launched"
check "brindo does not take the focus" test "$(xdotool getwindowfocus)" = "$other_window"
check "the database is created" test -f "$db"

# 1b. The guided tour's card comes about a second after a first launch; its close control ends the tour.
tour_card() { xdotool search --onlyvisible --name '^brindo tour$' 2>/dev/null | head -n1; }
has_tour_card() { [ -n "$(tour_card)" ]; }
check "the tour card shows after a first launch" eventually 10 has_tour_card
shot "01b-tour-card"
# A user reads the card before closing it: it has faded in and settled by then.
sleep 1
card="$(tour_card)"
if [ -n "$card" ]; then
    # The close cross sits at the card's top right, inside the window's shadow margin.
    xdotool mousemove --window "$card" 370 78 click 1
    xdotool mousemove 200 800
fi
check "closing the card remembers the tour" eventually 5 bash -c "[ \"\$(sqlite3 '$db' \"SELECT value FROM settings WHERE key = 'tour.seen';\")\" = yes ]"
check "the card goes away" eventually 5 bash -c '! xdotool search --onlyvisible --name "^brindo tour$" >/dev/null'

# 2. Ctrl+T opens the add panel; a typed task with a length goes in.
xdotool key ctrl+t
check "the add panel takes the keyboard" eventually 5 brindo_has_focus
shot "02-add-panel"
xdotool type --delay 20 "stretch 30m"
xdotool key Return
check "the typed task is saved with its length" eventually 5 has_task stretch "stretch|30|open"
sleep 0.5
shot "03-task-added"

# 3. Ctrl+F finishes the current task.
xdotool key ctrl+f
check "ctrl+f finishes the current task" eventually 5 has_task stretch "stretch|30|done"

# 3b. A window over the character's place moves it to the top-right spot, and back once it leaves.
xdotool windowmove "$other_window" 860 0
check "a window over the top centre moves the character to the top right" eventually 15 character_on_right
shot "03b-window-over-the-notch"
xdotool windowmove "$other_window" 100 300
check "the character comes back once the window leaves" eventually 20 character_in_middle

# 3c. A full-screen window is no window in the way: the character stays at the top centre, above it.
wmctrl -i -r "$other_window" -b add,fullscreen
sleep 2
check "the character stays at the top centre above a full-screen window" centred_at_top
shot "03c-full-screen"
wmctrl -i -r "$other_window" -b remove,fullscreen

# 4. A second launch leaves the first running and the database untouched.
before="$(sha256sum "$db")"
"$bin" >"$work/second.log" 2>&1
second_status=$?
check "a second launch ends at once" test "$second_status" -eq 0
check "a second launch says brindo is running" grep -q "already running" "$work/second.log"
check "a second launch leaves the database alone" test "$(sha256sum "$db")" = "$before"
check "the first brindo still runs" kill -0 "$pid"

# 5. A running timer's seconds are banked on SIGTERM.
add_task "focus 30m"
check "a second task goes in" eventually 5 has_task focus "focus|30|open"
check "its timer runs" eventually 5 bash -c "[ -n \"\$(sqlite3 '$db' \"SELECT running_since FROM tasks WHERE title = 'focus';\")\" ]"
sleep 2.2
stop_brindo
check "SIGTERM banks the running timer" test "$(sql "SELECT focus_seconds >= 2 AND running_since IS NULL FROM tasks WHERE title = 'focus';")" = "1"

# 6. Restart: the data is there.
start_brindo
check "after a restart the character shows again" eventually 20 centred_at_top
check "after a restart the tasks are there" has_task stretch "stretch|30|done"
sleep 2
check "after a restart the tour stays away" bash -c '! xdotool search --onlyvisible --name "^brindo tour$" >/dev/null' 
stop_brindo

# 7. A database that cannot be read: the alert, then brindo ends.
printf 'this is not a database, just some text' >"$db.broken"
cp "$db" "$db.good"
cp "$db.broken" "$db"
start_brindo
check "an unreadable database shows the alert" eventually 20 xdotool search --onlyvisible --name "brindo" >/dev/null
sleep 0.5
shot "04-storage-alert"
xdotool key Return
check "brindo ends after the alert" eventually 10 bash -c "! kill -0 $pid 2>/dev/null"
check "the unreadable database is left as it was" cmp -s "$db" "$db.broken"
pid=""

kill "$other" 2>/dev/null
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
