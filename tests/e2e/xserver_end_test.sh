#!/usr/bin/env bash
# The X server ends under the real brindo, as it does at a logout, while the
# add field keeps a task whose save failed (another program held the
# database past brindo's 5 s wait). Qt ends brindo with exit(1) then, with no
# quit before it: the task must not go without a word. Once the other program
# has let go, the task is stored; while it still holds on, the log names it.
# Either way the running focus timer is banked. brindo runs on an X server of
# this script's own, which it ends; the display the other tests use is left alone.
# Usage: xserver_end_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# An X server of the script's own, with a window manager, on a display
# nobody else uses; each case gets a fresh one, since it ends.
xvfb=""
has_window_manager() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
start_own_x() {
    local display_file="$work/display"
    rm -f "$display_file"
    spawn Xvfb -displayfd 3 -screen 0 1920x1080x24 -s 0 -nolisten tcp 3>"$display_file" 2>/dev/null
    xvfb=$!
    eventually 10 test -s "$display_file" || return 1
    export DISPLAY=":$(head -n1 "$display_file")"
    spawn openbox --sm-disable >/dev/null 2>&1
    eventually 10 has_window_manager
}
# Ends that X server, as the end of a session does.
end_own_x() {
    kill -TERM "$xvfb" 2>/dev/null
    eventually 10 gone "$xvfb"
}

gone() { ! runs "$1"; }
# What brindo wrote to its log: stderr, or the journal where there is one.
logged() { # logged PID TEXT
    grep -qF -- "$2" "$work/brindo.log" && return 0
    [ -S /run/systemd/journal/socket ] && journalctl --no-pager -o cat "_PID=$1" 2>/dev/null | grep -qF -- "$2"
}
stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }
timer_runs() { [ -n "$(sql "SELECT running_since FROM tasks WHERE title = 'stretch';")" ]; }
timer_banked() {
    [ "$(sql "SELECT focus_seconds > 0 AND running_since IS NULL FROM tasks WHERE title = 'stretch';")" = 1 ]
}
# The exit status of the brindo that has ended, in `status`.
status=""
collect_status() { wait "$pid" 2>/dev/null; status=$?; }

# brindo on a fresh X server of the script's own, beside a terminal that has
# the keyboard. False when that could not be set up.
start_on_own_x() { # start_on_own_x CASE
    check "$1: an X server of its own" start_own_x || return 1
    start_recording_terminal
    if [ -s "$db" ]; then
        start_brindo
        check "$1: brindo starts" eventually 20 centred_at_top || return 1
    else
        start_brindo_to_type_beside
    fi
    check "$1: the terminal has the keyboard" eventually 10 focus_terminal
}

# Another program holds the database past brindo's wait while a task is added
# with Control-T, whose save fails after its Return gave the keyboard back to the
# terminal: the add field keeps it. False when that could not be set up.
keep_a_task() { # keep_a_task CASE TITLE
    hold_file "$db"
    check "$1: another program holds the database" holds || return 1
    xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "$2" key Return
    check "$1: the character says the task was not saved" eventually 10 toast_tells_failure || return 1
    shot "xserver-end-$1-told"
}

# 1. The other program has let go by the time the X server ends: the task is
# stored by the try at the end.
# The focus timer of a current task runs meanwhile, and is banked.
title="call the plumber"
if start_on_own_x "let go" && add_task "stretch 30m" shift+Return &&
    check "let go: the focus timer runs" eventually 10 timer_runs &&
    check "let go: the terminal has the keyboard again" eventually 10 focus_terminal &&
    keep_a_task "let go" "$title"; then
    end_hold
    check "let go: the task is not stored yet" stored_nowhere "$title"
    end_own_x
    if check "let go: brindo ends with its X server" eventually 15 gone "$pid"; then
        collect_status
        check "let go: it ends with Qt's 1" test "$status" -eq 1
    fi
    check "let go: the task is stored once" stored_once "$title"
    check "let go: the log does not call it lost" bash -c "! grep -qF 'and it is lost' '$work/brindo.log'"
    check "let go: the running timer is banked" timer_banked
fi
end_hold
stop_brindo

# 2. The other program still holds the database when the X server ends: the
# try waits its 5 s and fails, and the log names the task.
second="water the plants"
if start_on_own_x "still held" && keep_a_task "still held" "$second"; then
    ended_at=$SECONDS
    end_own_x
    check "still held: the log names the lost task" eventually 15 logged "$pid" \
        "error: Could not save the new task \"$second\" before quitting, and it is lost"
    if check "still held: brindo ends with its X server" eventually 10 gone "$pid"; then
        collect_status
        check "still held: it ends with Qt's 1" test "$status" -eq 1
    fi
    log "brindo ended $((SECONDS - ended_at)) s after its X server"
    end_hold
    check "still held: the task is not stored" stored_nowhere "$second"
fi
end_hold
stop_brindo

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
