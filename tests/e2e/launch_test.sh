#!/usr/bin/env bash
# Drives the real brindo binary on the X display given in DISPLAY, as a user
# would: global shortcuts and typing through xdotool, the database read with
# sqlite3, windows found with xdotool and measured with xwininfo.
# Usage: launch_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

character_on_right() { local c; c="$(character_centre)" && [ "$c" -gt 1500 ]; }
character_in_middle() { local c; c="$(character_centre)" && [ "$c" -gt 900 ] && [ "$c" -lt 1020 ]; }

# The pointer rests away from the character, so its list stays folded.
xdotool mousemove 200 800

# A focused window of another program, to see that brindo takes no focus.
spawn xmessage -geometry 300x100+100+300 "someone else's window"
other=$!
eventually 5 xdotool search --onlyvisible --class xmessage >/dev/null
other_window="$(xdotool search --onlyvisible --class xmessage | head -n1)"
other_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$other_window" ]; }
# --sync waits without end if the window manager refuses.
activate_other() { timeout 5 xdotool windowactivate --sync "$other_window" >/dev/null 2>&1; other_focused; }
# What brindo is seen not to take, the other window must have had first.
check "another program has the keyboard" eventually 10 activate_other

# 1. First launch: the character shows at the top centre, without taking focus.
start_brindo
check "character appears at the top centre" eventually 20 centred_at_top
shot "01-launched"
check "brindo does not take the focus" other_focused
check "the database is created" test -f "$db"
# Without an update feed Qt Network is never loaded, and the program does not need it.
check "without an update feed brindo maps no Qt Network" bash -c "! grep -q libQt6Network /proc/$pid/maps"
check "Qt Network is no dependency of the program" bash -c "! ldd '$bin' | grep -q libQt6Network"

# 1b. The guided tour's card comes about a second after a first launch; its close control ends the tour.
check "the tour card shows after a first launch" eventually 10 has_tour_card
shot "01b-tour-card"
# A user reads the card before closing it: it has faded in and settled by then.
eventually 5 card_at_rest
check "closing the card remembers the tour" eventually 10 close_card
check "the card goes away" eventually 5 bash -c '! xdotool search --onlyvisible --name "^brindo tour$" >/dev/null'

# 2. Ctrl+T opens the add panel; a typed task with a length goes in.
xdotool key ctrl+t
check "the add panel opens" eventually 5 field_open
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
# Only once the window manager has made the window full screen and put it in
# front is there anything to stay above; brindo tests again on the activation
# and a moment after, so the character is watched for a few seconds.
full_screen_in_front() {
    xprop -id "$other_window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN || return 1
    eval "$(xdotool getwindowgeometry --shell "$other_window" 2>/dev/null)"
    [ "${WIDTH:-0}" -ge "$(screen_size | cut -d' ' -f1)" ] && activate_other
}
wmctrl -i -r "$other_window" -b add,fullscreen
check "the other window goes full screen, in front" eventually 10 full_screen_in_front
check "the character stays at the top centre above a full-screen window" throughout 4 centred_at_top
shot "03c-full-screen"
wmctrl -i -r "$other_window" -b remove,fullscreen

# 4. A second launch leaves the first running and the database untouched.
before="$(sha256sum "$db")"
timeout 60 "$bin" >"$work/second.log" 2>&1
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
check "an unreadable database shows the alert" eventually 20 has_alert
sleep 0.5
shot "04-storage-alert"
close_alert
brindo_gone() { ! runs "$pid"; }
check "brindo ends after the alert" eventually 10 brindo_gone
stop_brindo
check "the unreadable database is left as it was" cmp -s "$db" "$db.broken"

end_processes "$other"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
