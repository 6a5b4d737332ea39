#!/usr/bin/env bash
# A user's day on the installed brindo: installs the build into a temporary
# prefix, runs the installed program with a private HOME, and drives it only
# with keys and pointer moves, reading the database with sqlite3 and keeping
# a screenshot of each step.
# Usage: day_test.sh BUILD_DIR [ARTEFACT_DIR]
set -uo pipefail

build="$1"
artefacts="${2:-$(mktemp -d)}"
prefix="$(mktemp -d)"
bin="$prefix/bin/brindo"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
trap 'cleanup; rm -rf "$prefix"' EXIT

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || [ ! -x "$bin" ]; then
    cat "$work/install.log" >&2
    log "FAILED: the build installs into a prefix"
    exit 1
fi
pass "the build installs into a prefix"

# Lists brindo's visible windows as "id x y width height", for finding the list and messages.
brindo_windows() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        echo "$id $X $Y $WIDTH $HEIGHT"
    done
}
# The list: brindo's tall window hanging from the top edge.
list_window() { brindo_windows | awk '$3 == 0 && $5 > 100 { print; exit }'; }
list_open() { [ -n "$(list_window)" ]; }
list_closed() { [ -z "$(list_window)" ]; }
setting() { sql "SELECT value FROM settings WHERE key = '$1';"; }
titles_in_order() { sql "SELECT title FROM tasks WHERE status = 'open' ORDER BY position;" | paste -sd, -; }
order_is() { [ "$(titles_in_order)" = "$1" ]; }
setting_is() { [ "$(setting "$1")" = "$2" ]; }
read -r screen_width screen_height <<<"$(screen_size)"
top_centre() { xdotool mousemove "$((screen_width / 2))" 10; }
away() { xdotool mousemove 200 800; }
# Drags with the button held and small relative steps, as a hand would.
drag_by() { # drag_by DX DY STEPS
    local i
    xdotool mousedown 1
    sleep 0.1
    for i in $(seq 1 "$3"); do
        xdotool mousemove_relative -- "$(($1 / $3))" "$(($2 / $3))"
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
}

away

# a. First launch: the character at the top centre, the tour card about a second later; skip it.
start_brindo
check "the character appears at the top centre" eventually 30 centred_at_top
check "the tour card shows" eventually 10 has_tour_card
shot "a1-tour-card"
card="$(tour_card)"
[ -n "$card" ] && xdotool mousemove --window "$card" 370 78 click 1
away
check "skipping the tour remembers it" eventually 5 setting_is tour.seen yes

# b. Three tasks: one with a length and a reminder two minutes ahead, one made current, a plain one.
reminder_at="$(date -d '+2 min' '+%-I:%M%P')"
reminder_minute=$((10#$(date -d '+2 min' '+%H') * 60 + 10#$(date -d '+2 min' '+%M')))
check "a task with a length and a reminder goes in" add_task "write report 1m @$reminder_at"
check "it is saved with its length and reminder" eventually 5 bash -c "[ \"\$(sqlite3 '$db' \"SELECT duration_minutes, scheduled_minute FROM tasks WHERE title = 'write report';\")\" = '1|$reminder_minute' ]"
check "shift+return adds the current task" add_task "stretch 30m" shift+Return
check "it goes in" eventually 5 has_task stretch "stretch|30|open"
check "a plain task goes in" add_task "call the bank"
check "it goes in too" eventually 5 has_task "call the bank" "call the bank||open"
check "the tasks are in order: the current first" eventually 5 order_is "stretch,write report,call the bank"
sleep 0.5
top_centre
check "hovering the character opens the list" eventually 5 list_open
sleep 0.6
shot "b1-list-three-rows"
brindo_windows >"$artefacts/b1-windows.txt"
away
check "the list folds when the pointer leaves" eventually 5 list_closed

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
