#!/usr/bin/env bash
# A failed save is told when it fails, also while brindo goes straight on to
# the next one, on the real brindo: another program holds the database past
# brindo's 5 s wait while the user, in a terminal that records every byte (an
# xterm that takes sent events too, so that a title sent to it would show),
# adds two tasks a moment apart. The first save fails while the second one's still waits on
# the lock, and the character says so then, in words on the screen: without
# a compositing manager and with xcompmgr.
# Usage: told_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal

stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }
told_in_words() { toast_tells_failure && toast_reads "told-$desktop"; }
# xcompmgr has taken the screen: its window, named for it, is there.
composites() { xdotool search --name '^xcompmgr$' >/dev/null 2>&1; }

# The second add comes 0.3 s after the first one's Return on the plain
# desktop and 0.6 s after it on the composited one.
for desktop in plain composited; do
    compositor=""
    apart=0.3
    if [ "$desktop" = composited ]; then
        spawn xcompmgr
        compositor=$!
        apart=0.6
        check "$desktop: xcompmgr composites" eventually 10 composites || continue
    fi
    start_brindo_to_type_beside
    first="call the plumber"
    second="water the plants"
    hold_file "$db"
    if check "$desktop: another program holds the database" holds; then
        mark_terminal
        xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "$first" key Return \
            sleep "$apart" key ctrl+t type --args 1 --delay 20 "$second" key Return
        # The first save fails 5 s after its Return; the second one's waits
        # 5 s more on the lock, which is held until the word has been read.
        check "$desktop: the character says the first task was not saved, in words on the screen" \
            eventually 20 told_in_words
        check "$desktop: ... while the database is still held" database_locked
        # Let go now: the second save, still waiting, goes through. A word
        # read only after that save had failed would have been its own, and
        # the second task would not be stored.
        end_hold
        check "$desktop: the second task, whose save still waited then, is stored once" \
            eventually 10 stored_once "$second"
        check "$desktop: the first is not stored" stored_nowhere "$first"
        check "$desktop: nothing reached the terminal" terminal_has ""
        check "$desktop: no key is left down" eventually 5 no_key_down
        shot "told-$desktop-after"
    else
        end_hold
    fi
    check "$desktop: brindo still runs" runs "$pid"
    stop_brindo
    rm -f "$db" "$db-wal" "$db-shm" "$db-journal"
    [ -n "$compositor" ] && end_processes "$compositor"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
