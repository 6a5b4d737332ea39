#!/usr/bin/env bash
# Typing on while the real brindo is busy: a terminal in front records every
# byte it is given (an xterm that takes sent events too, so that a title sent
# to it rather than to the add field would show), another program holds
# brindo's database so that a save waits on it, and the keys are typed as a
# user would, with xdotool, straight on: the title right after Control-T,
# the next keys right after the closing key. What the terminal gets, its
# order, the tasks stored and the keys and modifiers the X server still
# holds down are checked after each round, and again 2 s later.
# Usage: keys_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal
check "the terminal takes sent events" terminal_takes_sent_events

stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }
typist_done() { ! runs "$typist"; }

# Every title is stored once: at once, or kept by brindo, whose next
# Control-T shows it with its reason, newest first, and whose Return then
# stores it. Whatever is stored once after settling is not asked for.
# Titles stored only that way are in `taken_back`.
all_stored_once() {
    local title
    for title in "$@"; do
        stored_once "$title" || return 1
    done
}
none_twice() {
    local title
    for title in "$@"; do
        [ "$(tasks_titled "$title")" -le 1 ] || return 1
    done
}
each_added_once() { # each_added_once NAME TITLE...
    local name="$1" round title
    shift
    taken_back=()
    # The saves left go through at once now that the database is free.
    eventually 3 all_stored_once "$@"
    for ((round = 1; round <= $#; round++)); do
        all_stored_once "$@" && break
        check "$name: nothing is stored twice" none_twice "$@" || break
        # Its field opens once brindo has handled every add typed before it.
        xdotool key ctrl+t
        check "$name: the next Control-T opens the field" eventually 10 field_open || break
        if ! eventually 10 warns_or_all_stored "$@" || ! field_warns; then
            check "$name: every title was stored or kept" all_stored_once "$@"
            xdotool key Escape
            check "$name: Escape closes the field" eventually 10 field_closed
            break
        fi
        # A look at the kept text before the Return: keys typed before it
        # could be seen would be a new task.
        sleep 0.6
        shot "$name-kept-$round"
        local waiting=()
        for title in "$@"; do
            stored_once "$title" || waiting+=("$title")
        done
        xdotool key Return
        check "$name: the field closes at the Return" eventually 10 field_closed
        for title in "${waiting[@]}"; do
            eventually 5 stored_once "$title" && taken_back+=("$title")
        done
    done
    for title in "$@"; do
        check "$name: \"$title\" is stored once" stored_once "$title"
    done
}
warns_or_all_stored() { field_warns || all_stored_once "$@"; }

start_brindo_to_type_beside

# 1. A save that waits on another program's lock: what is typed straight
# after the Return reaches the terminal while the save still waits, all of it
# in order and once; the lock goes once it has, and the task is stored.
letters="abcdefghijklmnopqrst"
hold_file "$db"
if check "lock: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t type --args 1 --delay 20 "call back" key Return type --delay 60 "$letters"
    check "lock: the terminal has every key typed after the Return, in order, once" \
        eventually 10 terminal_has "$letters"
    check "lock: ... while the database is still held" database_locked
    end_hold
    # A save that had failed, its 5 s over before the keys came, would store nothing.
    check "lock: the task is stored once, its save still waiting when the keys had come" \
        eventually 10 stored_once "call back"
    check "lock: the field has closed" eventually 10 field_closed
    check "lock: nothing more reached the terminal" terminal_has "$letters"
    nothing_held "lock"
    shot "keys-lock"
else
    end_hold
fi

# 2. Return held down to add: the task is added once, and none of its
# repeats reaches the terminal, nor anything but what is typed after it.
check "held Return: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t type --args 1 --delay 20 "water plants" keydown Return sleep 1.5 keyup Return type --delay 20 ab
check "held Return: the terminal gets only what was typed after it" eventually 5 terminal_has ab
check "held Return: the task is stored once" eventually 5 stored_once "water plants"
check "held Return: the field has closed" eventually 10 field_closed
nothing_held "held Return"
check "held Return: nothing more reached the terminal" terminal_has ab

# 3. A second add typed while the first one's save waits on the lock, a
# moment after the first Return or later: what is typed after the second
# Return reaches the terminal at once, in order; the lock goes before the
# first save's 5 s wait ends, and both are stored once, in order.
for second_after in 0.3 2.5; do
    name="second add $second_after s"
    check "$name: the terminal has the keyboard" eventually 10 focus_terminal
    hold_file "$db"
    if check "$name: another program holds the database" holds; then
        mark_terminal
        xdotool key ctrl+t type --args 1 --delay 20 "first $second_after" key Return
        let_go_in 4.5
        spawn xdotool sleep "$second_after" key ctrl+t type --args 1 --delay 20 "second $second_after" key Return \
            type --delay 60 "$letters"
        typist=$!
        eventually 20 typist_done
        check "$name: the terminal has every key typed after the second Return, in order, once" \
            eventually 5 terminal_has "$letters"
        end_hold
        each_added_once "$name" "first $second_after" "second $second_after"
        check "$name: ... the second after the first" \
            [ "$(sql "SELECT group_concat(title, '|') FROM (SELECT title FROM tasks WHERE title LIKE '% $second_after' ORDER BY id);")" \
                = "first $second_after|second $second_after" ]
        check "$name: the field has closed" eventually 10 field_closed
        check "$name: nothing more reached the terminal" terminal_has "$letters"
        nothing_held "$name"
        shot "keys-second-add-$second_after"
    else
        end_hold
    fi
done

# The first save fails (the lock outlasts its 5 s wait) while the second add
# waits: the second is stored as typed, not joined to the first, which is
# kept and comes back at the next Control-T.
name="failed first add"
check "$name: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "$name: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t type --args 1 --delay 20 "lost first" key Return
    let_go_in 7
    spawn xdotool sleep 0.3 key ctrl+t type --args 1 --delay 20 "kept second" key Return type --delay 60 "$letters"
    typist=$!
    eventually 20 typist_done
    check "$name: the terminal has every key typed after the second Return, in order, once" \
        eventually 5 terminal_has "$letters"
    end_hold
    check "$name: the second task is stored once, as typed" eventually 10 stored_once "kept second"
    check "$name: the first is not stored" stored_nowhere "lost first"
    check "$name: the character still says the first was not saved" toast_tells_failure
    check "$name: the field has closed" eventually 10 field_closed
    nothing_held "$name"
    each_added_once "$name" "lost first" "kept second"
    check "$name: the first came back at the next Control-T" [ "${taken_back[*]}" = "lost first" ]
    check "$name: nothing more reached the terminal" terminal_has "$letters"
else
    end_hold
fi

# Three adds while another program holds the database for 8 s: the first
# save fails at 5 s while the other two wait, and none of their titles, nor
# their Returns, reaches the terminal; each is added once or kept, and what
# is kept comes back at the next Control-T.
name="third add"
check "$name: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "$name: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t type --args 1 --delay 20 "third lost" key Return
    let_go_in 8
    spawn xdotool sleep 0.3 key ctrl+t type --args 1 --delay 20 "third second" key Return \
        sleep 0.5 key ctrl+t type --args 1 --delay 20 "third third" key Return type --delay 60 "$letters"
    typist=$!
    eventually 20 typist_done
    check "$name: the terminal has every key typed after the last Return, in order, once" \
        eventually 10 terminal_has "$letters"
    end_hold
    check "$name: the second task is stored once" eventually 15 stored_once "third second"
    check "$name: the third task is stored once" eventually 10 stored_once "third third"
    check "$name: ... after the second" \
        [ "$(sql "SELECT title FROM tasks WHERE title LIKE 'third %' ORDER BY position;" | paste -sd,)" = "third second,third third" ]
    check "$name: the field has closed" eventually 10 field_closed
    nothing_held "$name"
    each_added_once "$name" "third lost" "third second" "third third"
    check "$name: the first came back at the next Control-T" [ "${taken_back[*]}" = "third lost" ]
    check "$name: nothing more reached the terminal" terminal_has "$letters"
else
    end_hold
fi

# 4. Escape held down in the field: it closes the field, and none of its
# repeats reaches the terminal (openbox holds Alt-Escape for itself).
check "held Escape: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t type --args 1 --delay 20 "never mind" keydown Escape sleep 1.5 keyup Escape type --delay 20 ab
check "held Escape: the terminal gets only what was typed after it" eventually 5 terminal_has ab
check "held Escape: the field has closed" eventually 10 field_closed
check "held Escape: nothing is stored" stored_nowhere "never mind"
nothing_held "held Escape"
check "held Escape: nothing more reached the terminal" terminal_has ab

# 5. Control-T and Escape fifty times in a row, fast: each opening ends at
# its Escape, nothing is stored, and what is typed next reaches the terminal;
# a task added after them is added. Three such bursts.
presses=()
for _ in $(seq 50); do
    presses+=(ctrl+t Escape)
done
for burst in 1 2 3; do
    name="fifty escapes $burst"
    check "$name: the terminal has the keyboard" eventually 10 focus_terminal
    mark_terminal
    tasks_before="$(sql "SELECT count(*) FROM tasks;")"
    xdotool key --delay 0 "${presses[@]}"
    xdotool type --delay 20 ok
    check "$name: the terminal has what was typed after them" eventually 10 terminal_has ok
    nothing_held "$name"
    check "$name: the field has closed" eventually 20 field_closed
    check "$name: nothing is stored" [ "$(sql "SELECT count(*) FROM tasks;")" = "$tasks_before" ]
    add_task "after escapes $burst"
    check "$name: a task added after them is stored once" eventually 10 stored_once "after escapes $burst"
    check "$name: the field has closed after it" eventually 10 field_closed
    check "$name: nothing more reached the terminal" terminal_has ok
    check "$name: brindo still runs" runs "$pid"
done

# 6. Control-T while the character is dragged, brindo busy: Control-F's
# save waits on another program's lock, and the drop comes before the lock
# goes. Nothing is held, what is typed after Control-T reaches the terminal
# at once, in order, none lost, and no field opens, then or once brindo has
# caught up with the drop. Control-F has a current task to finish.
check "drag: the terminal has the keyboard" eventually 10 focus_terminal
add_task "stretch" shift+Return
check "drag: a current task is stored" eventually 5 has_task stretch "stretch||open"
check "drag: the field has closed" eventually 10 field_closed
# The drop spots cover the screen while the character is dragged.
spots_show() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        [ "$WIDTH $HEIGHT" = "$(screen_size)" ] && return 0
    done
    return 1
}
# No window of brindo's is as high as the add field, wherever the character is.
no_field_anywhere() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        { [ "$HEIGHT" = 36 ] || [ "$HEIGHT" = 54 ]; } && return 1
    done
    return 0
}
character="$(character_window)"
hold_file "$db"
if [ -n "$character" ] && check "drag: another program holds the database" holds; then
    mark_terminal
    xdotool mousemove --window "$character" 20 12 mousedown 1 mousemove_relative 30 40 mousemove_relative 60 80
    check "drag: the drag is under way" eventually 10 spots_show
    alphabet="abcdefghijklmnopqrstuvwxyz"
    xdotool key ctrl+f key ctrl+t type --delay 60 "$alphabet"
    check "drag: the terminal has every key typed after Control-T, in order" eventually 5 terminal_has "$alphabet"
    check "drag: no field opened" no_field_anywhere
    xdotool mouseup 1
    check "drag: the drop came while the database was still held" database_locked
    end_hold
    # Stored only if the save was still waiting when the lock went: brindo
    # was busy with it from before Control-T until after the drop.
    check "drag: Control-F's save went through once the lock went" eventually 10 has_task stretch "stretch||done"
    check "drag: still no field opens once brindo has caught up" throughout 2 no_field_anywhere
    check "drag: nothing more reached the terminal" terminal_has "$alphabet"
    nothing_held "drag"
    check "drag: the character is back at the top" eventually 10 centred_at_top
    shot "keys-drag"
else
    end_hold
fi

# 7. brindo killed with SIGKILL while a title is being typed into its field,
# which has the keyboard: the X server drops its windows and whatever it
# held with its connection, the keyboard goes back to the terminal (the
# focus reverts to the root, and the window manager hands it on), and what
# is typed from then on reaches the terminal at once, in order. (A key typed
# in the moment before, while the kernel still tears brindo down, goes to the
# field as every key of the title did: nobody can tell it apart.)
name="killed"
brindo_windows_gone() { [ -z "$(xdotool search --class brindo 2>/dev/null)" ]; }
field_has_keyboard() {
    local field
    field="$(add_field | cut -d' ' -f1)" && [ -n "$field" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$field" ]
}
check "$name: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t type --args 1 --delay 20 "half typ"
check "$name: the field is open, with the keyboard" eventually 10 field_has_keyboard
# Every key of the title has come to brindo: none waits in the server.
eventually 5 no_key_down
kill -KILL "$pid"
wait "$pid" 2>/dev/null
check "$name: the X server has dropped brindo" eventually 10 brindo_windows_gone
check "$name: the keyboard is back with the terminal" eventually 10 terminal_focused
xdotool type --delay 20 xyz
check "$name: the terminal has what was typed after the kill, in order, once" eventually 10 terminal_has xyz
nothing_held "$name"
check "$name: nothing of the title is stored" [ "$(sql "SELECT count(*) FROM tasks WHERE title LIKE 'half%';")" = 0 ]
stop_brindo

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
