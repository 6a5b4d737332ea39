#!/usr/bin/env bash
# A task whose save fails, on the real brindo: another program holds the
# database past brindo's 5 s wait while the user, in a terminal that records
# every byte (an xterm that takes sent events too, so that a title sent to it
# would show), adds a task with Control-T and types on. The field closes at
# the Return all the same; what the screen shows once the save has failed,
# what the next Control-T brings back, and what quitting with the task still
# unsaved does, by the tray menu's way (Control-Q) and by SIGTERM, are
# checked.
# Usage: unsaved_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal
check "the terminal takes sent events" terminal_takes_sent_events

stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }

# brindo's visible windows other than the character's, as "id x y width height".
others() {
    local id character
    character="$(character_window)"
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        [ "$id" = "$character" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        echo "$id $X $Y $WIDTH $HEIGHT"
    done
}
# Nothing of brindo's shows but the character and the toast: the add field has closed.
only_the_toast_shows() { [ "$(others | awk '{ print $1 }')" = "$(toast_window)" ]; }
# The field open on a kept text, with why it was not saved in the warning line.
field_brings_back() { # field_brings_back NAME TITLE
    field_warns && field_shows "$1" "$2"
}
# What brindo wrote to its log: stderr, or the journal where there is one.
logged() { # logged PID TEXT
    grep -qF -- "$2" "$work/brindo.log" && return 0
    [ -S /run/systemd/journal/socket ] && journalctl --no-pager -o cat "_PID=$1" 2>/dev/null | grep -qF -- "$2"
}
no_alert() { ! has_alert; }
# The field's title is to be seen nowhere it was (its window may stay mapped,
# cut to nothing or see-through, while its save waits).
title_gone() { ! field_shows unsaved-gone "$title"; }
no_toast() { [ -z "$(toast_window)" ]; }
not_told_yet() { ! toast_tells_failure; }
brindo_ended() { ! runs "$1"; }

start_brindo_to_type_beside

# 1. The lock is held past the save's 5 s wait, until the character has
# spoken: what is typed straight after the Return reaches the terminal at
# once, and the field's title leaves the screen then, while the save still
# waits; once the save has failed the field has
# closed (it closed on the Return, and does not stay to say why), and the
# character says which task was not saved, in words on the screen, the
# terminal keeping the keyboard. The word comes of the failed save alone,
# while the database is still held, however long a busy machine takes to get
# there.
title="call the plumber"
told_in_words() {
    toast_tells_failure && toast_reads unsaved-told-word && toast_names unsaved-told-title "$title"
}
hold_file "$db"
if check "told: another program holds the database" holds; then
    mark_terminal
    xdotool key ctrl+t type --args 1 --delay 20 "$title"
    check "told: the field shows the title" eventually 10 field_shows unsaved-typed "$title"
    xdotool key Return type --delay 100 "ls"
    check "told: what was typed after the Return reaches the terminal" eventually 10 terminal_has "ls"
    check "told: the title is no longer on the screen" title_gone
    check "told: ... before the save has failed" not_told_yet
    check "told: the character says which task was not saved, in words on the screen" eventually 20 told_in_words
    check "told: ... while the database is still held" database_locked
    check "told: the field has closed" eventually 5 only_the_toast_shows
    check "told: ... and stays closed" throughout 2 field_closed
    check "told: the terminal kept the keyboard" terminal_focused
    shot "unsaved-told"
    check "told: the terminal has only what was typed after the Return" terminal_has "ls"
    nothing_held "told"
    end_hold
    check "told: the task is not stored" stored_nowhere "$title"
    check "told: the toast goes after its time" eventually 10 no_toast
else
    end_hold
fi

# 2. The next Control-T brings the text back with the reason under it; its
# Return, the database free again, stores it once.
check "again: the terminal has the keyboard" eventually 10 focus_terminal
mark_terminal
xdotool key ctrl+t
check "again: the field opens with the text and the warning line" eventually 5 field_brings_back unsaved-again-field "$title"
# A look before the Return: keys typed before the text could be seen would be a new task.
sleep 0.5
shot "unsaved-again"
xdotool key Return
check "again: the task is stored once" eventually 5 stored_once "$title"
check "again: the field has closed" eventually 5 field_closed
check "again: nothing reached the terminal" terminal_has ""
nothing_held "again"

# 3. A quit asked for in brindo (Control-Q in the field) with a task kept
# unsaved and the lock held through the quit's try: an alert asks; Escape
# and Return keep brindo open with the task kept; only "quit anyway", chosen
# with Tab, quits, and the log names the lost task.
second="water the plants"
check "quit: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "quit: another program holds the database" holds; then
    xdotool key ctrl+t type --args 1 --delay 20 "$second" key Return
    check "quit: the character says the task was not saved" eventually 20 toast_tells_failure
    check "quit: the field has closed" eventually 5 field_closed
    check "quit: the terminal has the keyboard" eventually 10 focus_terminal
    xdotool key ctrl+t
    check "quit: the field opens with the task and why" eventually 5 field_brings_back unsaved-quit-field "$second"
    xdotool key ctrl+q
    check "quit: brindo asks before quitting" eventually 10 has_alert
    sleep 0.5
    shot "unsaved-quit-alert"
    eventually 10 focus_alert && xdotool key Escape
    check "quit: Escape keeps brindo open" eventually 5 no_alert
    check "quit: brindo runs on" runs "$pid"
    check "quit: the terminal has the keyboard" eventually 10 focus_terminal
    xdotool key ctrl+t
    check "quit: the field still has the task and why" eventually 5 field_brings_back unsaved-quit-field "$second"
    xdotool key ctrl+q
    check "quit: brindo asks again" eventually 10 has_alert
    close_alert
    check "quit: Return keeps brindo open" eventually 5 no_alert
    check "quit: brindo runs on after Return" runs "$pid"
    check "quit: the terminal has the keyboard after Return" eventually 10 focus_terminal
    xdotool key ctrl+t
    check "quit: the field still has the task after Return" eventually 5 field_brings_back unsaved-quit-field "$second"
    xdotool key ctrl+q
    check "quit: brindo asks a third time" eventually 10 has_alert
    eventually 10 focus_alert && xdotool key Tab Return
    check "quit: quit anyway quits" eventually 10 brindo_ended "$pid"
    nothing_held "quit"
    check "quit: the log names the lost task" \
        logged "$pid" "error: Could not save the new task \"$second\" before quitting, and it is lost"
    end_hold
    check "quit: the task is not stored" stored_nowhere "$second"
else
    end_hold
fi
end_processes "$pid"
pid=""

# 4. SIGTERM with a task kept unsaved, the lock held through the try at the
# end: nobody is asked, brindo ends, and the log names the task.
third="book the dentist"
start_brindo
check "SIGTERM: brindo starts" eventually 20 centred_at_top
check "SIGTERM: the terminal has the keyboard" eventually 10 focus_terminal
hold_file "$db"
if check "SIGTERM: another program holds the database" holds; then
    xdotool key ctrl+t type --args 1 --delay 20 "$third" key Return
    check "SIGTERM: the character says the task was not saved" eventually 20 toast_tells_failure
    kill -TERM "$pid"
    # The try waits 5 s on the lock: nothing asks meanwhile.
    check "SIGTERM: nothing asks" throughout 4 no_alert
    check "SIGTERM: the log names the lost task" \
        eventually 10 logged "$pid" "error: Could not save the new task \"$third\" before quitting, and it is lost"
    end_hold
    check "SIGTERM: brindo ends" eventually 10 brindo_ended "$pid"
    nothing_held "SIGTERM"
    check "SIGTERM: the task is not stored" stored_nowhere "$third"
else
    end_hold
fi
stop_brindo

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
