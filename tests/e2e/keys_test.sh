#!/usr/bin/env bash
# Typing on while the real brindo is busy: a terminal in front records every
# byte it is given (an xterm, which takes only keys typed from a keyboard),
# another program holds brindo's database so that a save waits on it, and
# the keys are typed as a user would, with xdotool. What the terminal gets,
# its order, the tasks stored and the keys the X server still holds down are
# checked after each round.
# Usage: keys_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal

terminal_has_at_least() { [ "$(terminal_got | wc -c)" -ge "$1" ]; }
field_closed() { eventually 5 brindo_lacks_focus; }

start_brindo_to_type_beside

# 1. A save that waits on another program's lock past the 2 s limit: what is
# typed after the Return reaches the terminal within the limit, while brindo
# still waits, and all of it in order; the task is stored once the lock goes.
letters="abcdefghijklmnopqrstuvwxyz0123456789"
hold_file "$db"
if check "lock: another program holds the database" holds; then
    mark_terminal
    # The lock goes 4.8 s after the Return, before the save's 5 s wait ends.
    xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "call back" key Return
    let_go_in 4.8
    # 100 ms a key: xdotool waits half its delay after each press and release.
    spawn xdotool type --delay 200 "$letters"
    typist=$!
    sleep 3.3
    got_while_held="$(terminal_got)"
    check "lock: 3.3 s after the Return the terminal has what was typed in the first 2 s" \
        [ "${#got_while_held}" -ge 15 ]
    check "lock: ... in order" [ "${letters#"$got_while_held"}" != "$letters" ]
    check "lock: the database is still held then" database_locked
    eventually 10 bash -c "! kill -0 $typist 2>/dev/null"
    check "lock: the terminal has every key typed after the Return, in order, once" \
        eventually 5 terminal_has "$letters"
    check "lock: no key is left down" eventually 5 no_key_down
    end_hold
    check "lock: the task is stored once" eventually 10 stored_once "call back"
    check "lock: the field has closed" field_closed
    check "lock: nothing more reached the terminal" terminal_has "$letters"
    shot "keys-lock"
else
    end_hold
fi

# 2. Return held down to add: the task is added once, and none of its
# repeats reaches the terminal, nor anything but what is typed after it.
check "held Return: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "water plants" keydown Return sleep 1.5 keyup Return \
    type --delay 20 ab
check "held Return: the terminal gets only what was typed after it" eventually 5 terminal_has ab
check "held Return: the task is stored once" eventually 5 stored_once "water plants"
check "held Return: no key is left down" eventually 5 no_key_down

# 3. A second add typed while the first one's save waits on the lock: both
# are stored once, and what is typed after the second Return reaches the
# terminal in order, whether that Control-T came before the keyboard went
# back at the limit or after.
for second_after in 0.3 2.5; do
    check "second add $second_after s: the terminal has the keyboard" eventually 10 focus_terminal
    hold_file "$db"
    if check "second add $second_after s: another program holds the database" holds; then
        mark_terminal
        xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "first $second_after" key Return
        let_go_in 4.5
        spawn xdotool sleep "$second_after" key ctrl+t type --args 1 --delay 20 "second $second_after" key Return \
            type --delay 200 "$letters"
        typist=$!
        eventually 20 bash -c "! kill -0 $typist 2>/dev/null"
        check "second add $second_after s: the terminal has every key typed after the second Return, in order, once" \
            eventually 5 terminal_has "$letters"
        check "second add $second_after s: no key is left down" eventually 5 no_key_down
        end_hold
        check "second add $second_after s: the first task is stored once" eventually 10 stored_once "first $second_after"
        check "second add $second_after s: the second task is stored once" eventually 10 stored_once "second $second_after"
        check "second add $second_after s: ... after the first" \
            [ "$(sql "SELECT group_concat(title, '|') FROM (SELECT title FROM tasks WHERE title LIKE '% $second_after' ORDER BY id);")" \
                = "first $second_after|second $second_after" ]
        check "second add $second_after s: the field has closed" field_closed
        shot "keys-second-add-$second_after"
    else
        end_hold
    fi
done

# The first save fails (the lock outlasts its 5 s wait) while the second add
# waits: the second is stored as typed, not joined to the first, whose text
# comes back at the next Control-T.
check "failed first add: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "failed first add: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "lost first" key Return
    let_go_in 7
    spawn xdotool sleep 0.3 key ctrl+t type --args 1 --delay 20 "kept second" key Return type --delay 200 "$letters"
    typist=$!
    eventually 20 bash -c "! kill -0 $typist 2>/dev/null"
    check "failed first add: the terminal has every key typed after the second Return, in order, once" \
        eventually 5 terminal_has "$letters"
    end_hold
    check "failed first add: the second task is stored once, as typed" eventually 10 stored_once "kept second"
    check "failed first add: the first is not stored" [ "$(tasks_titled "lost first")" = 0 ]
    check "failed first add: the character still says the first was not saved" toast_tells_failure
    check "failed first add: no key is left down" eventually 5 no_key_down
    check "failed first add: the field has closed" field_closed
    # The next Control-T has the first text: Return stores it.
    xdotool key ctrl+t
    if check "failed first add: the next Control-T opens the field" eventually 5 brindo_has_focus; then
        sleep 0.5
        shot "keys-failed-first-add-again"
        xdotool key Return
    fi
    check "failed first add: its text came back and is stored once" eventually 10 stored_once "lost first"
    check "failed first add: nothing more reached the terminal" terminal_has "$letters"
else
    end_hold
fi

# Three adds while another program holds the database for 8 s: the first
# save fails at 5 s while the other two wait, and none of their titles, nor
# their Returns, reaches the terminal; they are stored once each, in order,
# and the first comes back at the next Control-T.
check "third add: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "third add: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "third lost" key Return
    let_go_in 8
    spawn xdotool sleep 0.3 key ctrl+t type --args 1 --delay 20 "third second" key Return \
        sleep 0.5 key ctrl+t type --args 1 --delay 20 "third third" key Return type --delay 150 "$letters"
    typist=$!
    eventually 20 bash -c "! kill -0 $typist 2>/dev/null"
    check "third add: the terminal has every key typed after the last Return, in order, once" \
        eventually 10 terminal_has "$letters"
    end_hold
    check "third add: the second task is stored once" eventually 15 stored_once "third second"
    check "third add: the third task is stored once" eventually 10 stored_once "third third"
    check "third add: ... after the second" \
        [ "$(sql "SELECT title FROM tasks WHERE title LIKE 'third %' ORDER BY position;" | paste -sd,)" = "third second,third third" ]
    check "third add: no key is left down" eventually 5 no_key_down
    check "third add: the field has closed" eventually 10 field_closed
    check "third add: the terminal has the keyboard again" eventually 10 focus_terminal
    xdotool key ctrl+t
    if check "third add: the next Control-T opens the field" eventually 5 brindo_has_focus; then
        sleep 0.8
        xdotool key Return
    fi
    check "third add: the first text came back and is stored once" eventually 10 stored_once "third lost"
    check "third add: nothing more reached the terminal" terminal_has "$letters"
else
    end_hold
fi

# 4. Escape held down in the field: it closes the field, and none of its
# repeats reaches the terminal (openbox holds Alt-Escape for itself).
check "held Escape: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "never mind" keydown Escape sleep 1.5 keyup Escape \
    type --delay 20 ab
check "held Escape: the terminal gets only what was typed after it" eventually 5 terminal_has ab
check "held Escape: nothing is stored" [ "$(tasks_titled "never mind")" = 0 ]
check "held Escape: no key is left down" eventually 5 no_key_down

# 5. Control-T while the character is dragged, brindo busy past the limit
# (Control-F's save waits on the lock): no field opens, and what is typed
# after it reaches the terminal at once, in order, none lost.
# Control-F has a current task to finish, and its save then waits.
check "drag: the terminal has the keyboard" eventually 10 focus_terminal
add_task "stretch" shift+Return
check "drag: a current task is stored" eventually 5 has_task stretch "stretch||open"
check "drag: the terminal has the keyboard back" eventually 10 focus_terminal
character="$(character_window)"
hold_file "$db"
if [ -n "$character" ] && check "drag: another program holds the database" holds; then
    mark_terminal
    xdotool mousemove --window "$character" 20 12 mousedown 1 mousemove_relative 30 40 mousemove_relative 60 80
    let_go_in 3
    alphabet="abcdefghijklmnopqrstuvwxyz"
    xdotool key ctrl+f key ctrl+t type --delay 300 "$alphabet"
    check "drag: the terminal has every key typed after Control-T, in order" eventually 5 terminal_has "$alphabet"
    check "drag: no key is left down" eventually 5 no_key_down
    xdotool mouseup 1
    end_hold
    check "drag: no field opened" brindo_lacks_focus
    shot "keys-drag"
else
    end_hold
fi

check "brindo still runs" runs "$pid"
stop_brindo

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
