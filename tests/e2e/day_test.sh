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
at_exit 'rm -rf "$prefix"'
tray_pid=""

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || [ ! -x "$bin" ]; then
    cat "$work/install.log" >&2
    log "FAILED: the build installs into a prefix"
    exit 1
fi
pass "the build installs into a prefix"
# The network module (Qt Network, loaded only for an update check) goes to
# <prefix>/<libdir>/brindo, where the installed program looks for it.
module="$(find "$prefix" -name 'libbrindo-network.so' -path '*/lib*/brindo/*' | head -n1)"
check "the network module is installed in the library folder" test -n "$module"
check "the network module finds its libraries" bash -c "ldd '$module' | grep -q libQt6Network && ! ldd '$module' | grep -q 'not found'"

read -r screen_width screen_height <<<"$(screen_size)"

# A system tray for this session, as a desktop panel would have: trayer, 80
# wide at the bottom right. It starts after brindo, as a panel may at login.
tray_width=80
tray_height=24
start_tray() {
    spawn trayer --edge bottom --align right --widthtype pixel --width "$tray_width" --height "$tray_height" \
        --SetDockType true --SetPartialStrut false --transparent false >"$work/trayer.log" 2>&1
    tray_pid=$!
}
tray_shown() { [ -n "$(xdotool search --onlyvisible --pid "$tray_pid" 2>/dev/null)" ]; }
in_tray() { [ "$1" -ge $((screen_width - tray_width)) ] && [ "$2" -ge $((screen_height - tray_height)) ]; }

# Lists brindo's visible windows as "id x y width height", for finding the
# list and messages; the tray icon is not one of them.
brindo_windows() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        in_tray "$X" "$Y" && continue
        echo "$id $X $Y $WIDTH $HEIGHT"
    done
}
# brindo's icon in the tray, as "id x y width height".
tray_icon() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        in_tray "$X" "$Y" && echo "$id $X $Y $WIDTH $HEIGHT" && return 0
    done
    return 1
}
has_tray_icon() { tray_icon >/dev/null; }
# The list: brindo's tall window hanging from the top edge.
list_window() { brindo_windows | awk '$3 == 0 && $5 > 100 { print; exit }'; }
list_open() { [ -n "$(list_window)" ]; }
list_closed() { [ -z "$(list_window)" ]; }
setting() { sql "SELECT value FROM settings WHERE key = '$1';"; }
titles_in_order() { sql "SELECT title FROM tasks WHERE status = 'open' ORDER BY position;" | paste -sd, -; }
order_is() { [ "$(titles_in_order)" = "$1" ]; }
setting_is() { [ "$(setting "$1")" = "$2" ]; }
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
start_tray
check "a system tray starts" eventually 10 tray_shown
check "brindo's icon shows in the tray once there is one" eventually 10 has_tray_icon
check "the tour card shows" eventually 10 has_tour_card
shot "a1-tour-card"
eventually 5 card_at_rest
check "skipping the tour remembers it" eventually 10 close_card
check "the card goes away" eventually 5 bash -c '! xdotool search --onlyvisible --name "^brindo tour$" >/dev/null' 

# b. Three tasks: one with a length and a reminder two minutes ahead, one made current, a plain one.
# The reminder's minute starts 100 to 160 s from now: well after the one-minute timer runs out.
reminder_time="$(date -d '+160 sec' '+%s')"
reminder_at="$(date -d "@$reminder_time" '+%-I:%M%P')"
reminder_minute=$((10#$(date -d "@$reminder_time" '+%H') * 60 + 10#$(date -d "@$reminder_time" '+%M')))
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

# c. The list's rows: 24 high, 2 apart, the first at y 99 (the list hangs 380 wide from the top centre).
left=$((screen_width / 2 - 190))
row_y() { echo $((99 + 26 * $1)); }
title_x=$((left + 60))
top_centre
eventually 5 list_open
sleep 0.6
# Dragging "write report" above "stretch" makes it the current task, and its one-minute timer runs.
xdotool mousemove "$title_x" "$(row_y 1)"
sleep 0.3
drag_by 0 -36 6
check "dragging a row reorders the tasks" eventually 5 order_is "write report,stretch,call the bank"
timer_started=$SECONDS
shot "c1-reordered"
check "the task dragged to the top runs its timer" eventually 5 bash -c "[ -n \"\$(sqlite3 '$db' \"SELECT running_since FROM tasks WHERE title = 'write report';\")\" ]"

# Rename in place: click the title, select all, type, Return. The keys go
# once the editor has opened, taking the keyboard.
xdotool mousemove "$title_x" "$(row_y 2)" click 1
check "clicking a title opens its editor, which takes the keyboard" eventually 5 brindo_has_focus
xdotool key ctrl+a
xdotool type --delay 20 "call the bank at 4"
xdotool key Return
check "renaming a row in place saves the new title" eventually 5 has_task "call the bank at 4" "call the bank at 4||open"
shot "c2-renamed"

# Delete: the control shows at a hovered row's right end; the toast's undo brings the task back.
xdotool mousemove $((left + 360)) "$(row_y 1)"
sleep 0.4
shot "c3-row-hovered"
xdotool click 1
check "the delete control removes the task" eventually 5 bash -c "[ \"\$(sqlite3 '$db' \"SELECT count(*) FROM tasks WHERE title = 'stretch';\")\" = 0 ]"
shot "c4-deleted"
toast_window() { brindo_windows | awk '$5 <= 40 && $4 <= 160 && $3 > 60 { print; exit }'; }
toast_shown() { [ -n "$(toast_window)" ]; }
check "the undo toast shows" eventually 5 toast_shown
toast="$(toast_window)"
if [ -n "$toast" ]; then
    read -r _ tx ty tw th <<<"$toast"
    xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
fi
check "the toast's undo brings the task back" eventually 5 has_task stretch "stretch|30|open"
check "in its place" eventually 5 order_is "write report,stretch,call the bank at 4"
shot "c5-undone"

# A colour for the character: the list's second swatch.
colour_before="$(setting ghost.colorway)"
top_centre
eventually 5 list_open
sleep 0.4
xdotool mousemove $((left + 164)) 222 click 1
check "picking a swatch saves the colour" eventually 5 bash -c "c=\"\$(sqlite3 '$db' \"SELECT value FROM settings WHERE key = 'ghost.colorway';\")\"; [ -n \"\$c\" ] && [ \"\$c\" != '$colour_before' ]"
colour="$(setting ghost.colorway)"
shot "c6-colour"
away

# d. The one-minute timer runs out: the time-up message slides out; "+10m" extends it.
message_window() { brindo_windows | awk '$5 > 40 && $5 < 200 && $4 > 160 && !($3 == 0) { print; exit }'; }
message_shown() { [ -n "$(message_window)" ]; }
check "the time-up message slides out after a minute" eventually 90 message_shown
# Its buttons are clicked where they are once it has slid out.
message_at_rest() { local a; a="$(message_window)" && [ -n "$a" ] && sleep 0.3 && [ "$a" = "$(message_window)" ]; }
eventually 5 message_at_rest
sleep 0.3
shot "d1-time-up"
brindo_windows >"$artefacts/d1-windows.txt"

message="$(message_window)"
if [ -n "$message" ]; then
    # "+10m" is the message's second button, under its text.
    read -r _ mx my _ _ <<<"$message"
    xdotool mousemove $((mx + 94)) $((my + 41)) click 1
fi
check "+10m adds ten minutes to the task" eventually 5 has_task "write report" "write report|11|open"
shot "d2-extended"
away
check "the message goes away" eventually 10 bash -c '[ -z "$(xdotool search --onlyvisible --class brindo 2>/dev/null | while read -r id; do eval "$(xdotool getwindowgeometry --shell "$id")"; [ "$Y" -gt 0 ] && [ "$HEIGHT" -gt 40 ] && [ "$HEIGHT" -lt 200 ] && echo "$id"; done)" ]'

# The reminder's minute: its message (no buttons: a short window under the
# character, as wide as it) shows, and the task remembers it was reminded.
# Its width follows the text, which is short on a whole hour ("it's 10pm: …").
reminder_window() {
    brindo_windows | awk '{ line[NR] = $0 } $3 == 0 && $5 <= 60 { cx = $2; cw = $4 }
        END { for (i = 1; i <= NR; i++) { split(line[i], f, " ")
            if (f[3] > 0 && f[3] < 60 && f[5] < 60 && f[2] == cx && f[4] == cw) { print line[i]; exit } } }'
}
reminder_shown() { [ -n "$(reminder_window)" ]; }
check "the reminder's message shows at its minute" eventually 120 reminder_shown
sleep 0.6
shot "d3-reminder"
check "the task remembers it was reminded" eventually 10 bash -c "[ \"\$(sqlite3 -cmd '.timeout 2000' '$db' \"SELECT scheduled_nudged FROM tasks WHERE title = 'write report';\")\" = 1 ]"
log "reminder due at $reminder_at; now $(date '+%-I:%M:%S%P')"
away

# e. Drag the character to the bottom-left spot; after a restart it is there, with the tasks and colour.
tasks_before="$(sql "SELECT id, title, status, position, IFNULL(duration_minutes, '') FROM tasks ORDER BY id;")"
xdotool mousemove "$((screen_width / 2))" 10
sleep 0.3
xdotool mousedown 1
for _ in $(seq 1 20); do
    xdotool mousemove_relative -- -45 52
    sleep 0.05
done
sleep 0.5
shot "e1-dragging"
xdotool mouseup 1
check "dropping the character at the bottom left saves the spot" eventually 5 setting_is ghost.spot bottomLeft
away
character_at_bottom_left() {
    brindo_windows | awk -v h="$screen_height" '$2 < 300 && $3 > h - 300 && $5 <= 80 { found = 1 } END { exit !found }'
}
check "the character sits at the bottom left" eventually 10 character_at_bottom_left
shot "e2-bottom-left"
stop_brindo
start_brindo
check "after a restart the character comes back at the bottom left" eventually 30 character_at_bottom_left
shot "e3-restarted"
check "after a restart the tasks are the same" test "$(sql "SELECT id, title, status, position, IFNULL(duration_minutes, '') FROM tasks ORDER BY id;")" = "$tasks_before"
check "after a restart the colour is the same" setting_is ghost.colorway "$colour"

# f. Control-F finishes the current task and the celebration plays: the
# finished title is struck through while the face smiles, then the next task
# takes its place. Grabs of the character over three seconds show it.
character_window_at_bottom_left() {
    brindo_windows | awk -v h="$screen_height" '$2 < 300 && $3 > h - 300 && $5 <= 80 { print; exit }'
}
read -r _ cx cy cw ch <<<"$(character_window_at_bottom_left)"
frames="$artefacts/f-celebration"
mkdir -p "$frames"
grab() { import -window root -crop "${cw}x${ch}+${cx}+${cy}" +repage "$1" 2>/dev/null; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# The longest run of ink across one row (pixels far from the most common
# grey, the character's own colour), as "row first last", if 40 or more
# long: a struck title's line; no letter is that wide.
strike_in() {
    convert "$1" -colorspace gray -depth 8 -compress none pgm:- | awk '
        { for (i = 1; i <= NF; i++) t[n++] = $i }
        END {
            w = t[1]; h = t[2]
            for (k = 0; k < w * h; k++) { p[k] = t[k + 4]; count[p[k]]++ }
            for (v in count) if (count[v] > most) { most = count[v]; bg = v }
            for (y = 0; y < h; y++) {
                run = 0
                for (x = 0; x < w; x++) {
                    d = p[y * w + x] - bg
                    if (d >= 64 || d <= -64) { if (++run > longest) { longest = run; row = y; last = x } } else run = 0
                }
            }
            if (longest < 40) exit 1
            print row, last - longest + 1, last
        }'
}
# How many pixels differ clearly between two grabs away from a title (the
# rows and columns around a strike): what changed in the face.
changed_beside() { # changed_beside A B ROW FIRST LAST
    { convert "$1" -colorspace gray -depth 8 -compress none pgm:-; convert "$2" -colorspace gray -depth 8 -compress none pgm:-; } |
        awk -v row="$3" -v first="$4" -v last="$5" '
        { for (i = 1; i <= NF; i++) t[n++] = $i }
        END {
            w = t[1]; h = t[2]; size = w * h; changed = 0
            for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
                if ((y >= row - 1 && y <= row + 1) || (x >= first - 3 && x <= last + 3)) continue
                d = t[4 + y * w + x] - t[8 + size + y * w + x]
                if (d >= 64 || d <= -64) changed++
            }
            print changed
        }'
}
# The pointer rests away from the character, so it shows folded.
xdotool mousemove "$((screen_width / 2))" "$((screen_height / 2))"
# A still picture to compare with: two grabs a moment apart agree (no blink between).
still_before() { grab "$frames/before.png" && sleep 0.3 && grab "$frames/before-again.png" && same_picture "$frames/before.png" "$frames/before-again.png"; }
eventually 10 still_before
xdotool key ctrl+f
# The celebration starts when the finish is saved, which may come a while
# after the key on a busy machine: the grabs go on three seconds past that
# (twelve at most).
finished() { has_task "write report" "write report|11|done"; }
grab_started=$(date +%s%N)
finished_at=""
frame=0
while :; do
    grab "$frames/$(printf '%03d' "$frame").png"
    frame=$((frame + 1))
    now=$(date +%s%N)
    [ -z "$finished_at" ] && finished && finished_at=$now
    [ -n "$finished_at" ] && [ $((now - finished_at)) -ge 3000000000 ] && break
    [ $((now - grab_started)) -ge 12000000000 ] && break
done
check "ctrl+f finishes the current task" eventually 5 has_task "write report" "write report|11|done"
sleep 0.5
shot "f1-finished"
montage "$frames"/[0-9]*.png -tile 1x -geometry +0+2 -background '#c03030' "$artefacts/f2-celebration-frames.png" 2>/dev/null
log "$frame grabs of the celebration"

# The frame with the longest strike: the title fully struck.
struck="" strike="" best=0
for f in "$frames"/[0-9]*.png; do
    if s="$(strike_in "$f")"; then
        read -r _ first last <<<"$s"
        if [ $((last - first)) -gt "$best" ]; then best=$((last - first)) struck="$f" strike="$s"; fi
    fi
done
unstruck() { ! strike_in "$1" >/dev/null; }
check "before it, the title is not struck" unstruck "$frames/before.png"
check "the finished title is struck through" test -n "$struck"
if [ -n "$struck" ]; then
    cp "$struck" "$artefacts/f3-struck.png"
    face_change="$(changed_beside "$frames/before.png" "$struck" $strike)"
    log "the face changed in $face_change pixels"
    check "the face smiles while the title is struck" test "$face_change" -ge 6
fi
# It ends: the picture settles, unstruck, on the next task's title.
still_after() { grab "$frames/after.png" && sleep 0.3 && grab "$frames/after-again.png" && same_picture "$frames/after.png" "$frames/after-again.png" && unstruck "$frames/after.png"; }
check "the celebration ends, the title unstruck" eventually 10 still_after
cp "$frames/after.png" "$artefacts/f4-after.png"
check "the next task's title shows" test "$(compare -metric AE "$frames/before.png" "$frames/after.png" null: 2>&1)" -ge 30

# The tray icon's menu (it opens on a right click) opens the settings window.
check "after the restart brindo's icon is in the tray again" eventually 10 has_tray_icon
read -r _ ix iy iw ih <<<"$(tray_icon)"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
sleep 0.2
xdotool click 3
# The menu: a new small window of brindo's near the tray.
tray_menu() { brindo_windows | awk -v w="$screen_width" -v h="$screen_height" '$2 > w - 400 && $3 > h - 200 && $4 >= 60 && $5 <= 120 { print; exit }'; }
tray_menu_open() { [ -n "$(tray_menu)" ]; }
tray_menu_closed() { ! tray_menu_open; }
check "a right click on the tray icon opens its menu" eventually 5 tray_menu_open
read -r _ mx my mw _ <<<"$(tray_menu)"
# "Settings…" is the menu's first item.
xdotool mousemove $((mx + mw / 2)) $((my + 11))
sleep 0.3
shot "f5-tray-menu"
xdotool click 1
settings_window() { xdotool search --onlyvisible --name '^brindo$' 2>/dev/null | head -n1; }
settings_shown() { [ -n "$(settings_window)" ]; }
settings_gone() { ! settings_shown; }
check "choosing Settings… in the tray menu opens the settings window" eventually 10 settings_shown
check "the menu closes" eventually 5 tray_menu_closed
sleep 0.5
shot "f6-settings"
settings="$(settings_window)"
settings_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$settings" ]; }
check "the settings window has the keyboard" eventually 5 settings_focused
xdotool key alt+F4
check "alt+F4 closes the settings window" eventually 5 settings_gone
check "brindo runs on after its settings window closes" kill -0 "$pid"
shot "f7-settings-closed"
away

# g. A second launch leaves the first running and the database untouched; SIGTERM banks the timer.
check "the next task's timer runs" eventually 5 bash -c "[ -n \"\$(sqlite3 '$db' \"SELECT running_since FROM tasks WHERE title = 'stretch';\")\" ]"
before="$(sha256sum "$db")"
timeout 60 "$bin" >"$work/second.log" 2>&1
check "a second launch ends at once, saying brindo runs" grep -q "already running" "$work/second.log"
check "a second launch leaves the database alone" test "$(sha256sum "$db")" = "$before"
check "the first brindo still runs" kill -0 "$pid"
eventually 5 bash -c "[ \"\$(( \$(date +%s) - \$(date -d \"\$(sqlite3 '$db' \"SELECT running_since FROM tasks WHERE title = 'stretch';\")\" +%s) ))\" -ge 2 ]"
stop_brindo
check "SIGTERM banks the running timer" test "$(sql "SELECT focus_seconds > 0 AND running_since IS NULL FROM tasks WHERE title = 'stretch';")" = "1"

# h. Quitting as a user does: Control-Q while brindo's add field has the
# keyboard (not while another program has it), then "Quit brindo" in the tray
# menu. Each ends brindo on its own, with the running timer banked as SIGTERM does.
ends_by_itself() { # ends_by_itself SECONDS: brindo ends, with status 0, within that time
    # Polled rather than watched by a killed subshell: bash can run the
    # script's EXIT trap (which deletes the test's home) in a subshell killed
    # just after it started.
    local deadline=$((SECONDS + $1)) status
    while kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge "$deadline" ]; then
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            pid=""
            return 1
        fi
        sleep 0.1
    done
    wait "$pid"
    status=$?
    pid=""
    [ "$status" -eq 0 ]
}
focus_seconds() { sql "SELECT focus_seconds FROM tasks WHERE title = 'stretch';"; }
timer_runs() { [ -n "$(sql "SELECT running_since FROM tasks WHERE title = 'stretch';")" ]; }
# The timer runs two seconds or more before each quit, so the bank must grow.
ran_two_seconds() { [ $(($(date +%s) - $(date -d "$(sql "SELECT running_since FROM tasks WHERE title = 'stretch';")" +%s))) -ge 2 ]; }
banked_since() { [ "$(sql "SELECT focus_seconds > $1 AND running_since IS NULL FROM tasks WHERE title = 'stretch';")" = 1 ]; }

start_brindo
check "brindo starts again" eventually 30 character_at_bottom_left
check "the current task's timer runs again" eventually 5 timer_runs
spawn xmessage -geometry 300x100+600+400 "someone else's window"
other_pid=$!
eventually 5 xdotool search --onlyvisible --class xmessage >/dev/null
other="$(xdotool search --onlyvisible --class xmessage | head -n1)"
other_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$other" ]; }
# --sync waits without end if the window manager refuses.
activate_other() { timeout 5 xdotool windowactivate --sync "$other" >/dev/null 2>&1; other_focused; }
check "another program has the keyboard" eventually 10 activate_other
xdotool key ctrl+q
sleep 1
check "ctrl+q in another program leaves brindo running" kill -0 "$pid"
end_processes "$other_pid"
eventually 5 ran_two_seconds
banked="$(focus_seconds)"
eventually 5 field_closed
xdotool key ctrl+t
check "ctrl+t opens the add field" eventually 5 field_open
xdotool type --delay 20 "half a thought"
shot "h1-add-field-before-ctrl-q"
xdotool key ctrl+q
check "ctrl+q in the add field quits brindo" ends_by_itself 10
check "quitting with ctrl+q banks the running timer" banked_since "$banked"
check "what was typed is not added" test "$(sql "SELECT count(*) FROM tasks WHERE title LIKE 'half%';")" = 0

start_brindo
check "brindo starts once more" eventually 30 character_at_bottom_left
check "the timer runs once more" eventually 5 timer_runs
check "brindo's icon is in the tray" eventually 10 has_tray_icon
eventually 5 ran_two_seconds
banked="$(focus_seconds)"
read -r _ ix iy iw ih <<<"$(tray_icon)"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
sleep 0.2
xdotool click 3
check "the tray menu opens again" eventually 5 tray_menu_open
read -r _ mx my mw mh <<<"$(tray_menu)"
# "Quit brindo" is the menu's last item.
xdotool mousemove $((mx + mw / 2)) $((my + mh - 11))
sleep 0.3
shot "h2-tray-menu-quit"
xdotool click 1
check "choosing Quit brindo in the tray menu quits brindo" ends_by_itself 10
check "quitting from the tray menu banks the running timer" banked_since "$banked"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
