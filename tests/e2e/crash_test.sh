#!/usr/bin/env bash
# Kills the real brindo with SIGKILL at a random moment during a burst of
# changes made through its shortcuts, many times over. After each kill the
# database must pass SQLite's integrity check, keep every change that had been
# committed before the kill, and load again without the load changing it.
# Usage: crash_test.sh BRINDO_BINARY [ARTEFACT_DIR] [ROUNDS]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
rounds="${3:-15}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Everything a user would lose: each task's title, status, order and length.
tasks_state() { sql "SELECT id, title, status, position, IFNULL(duration_minutes, '') FROM tasks ORDER BY id;"; }
# Committed changes: the titles and statuses a reader of the file sees.
seen_changes() { sql "SELECT title, status FROM tasks ORDER BY id;"; }

started() { character_window >/dev/null; }

# A round's kill comes after a random wait and records what the file held just before it.
kill_later() { # kill_later PID SECONDS SEEN_FILE
    sleep "$2"
    seen_changes >"$3.tmp"
    mv "$3.tmp" "$3"
    kill -KILL "$1" 2>/dev/null
}

xdotool mousemove 200 800

# A first launch creates the file; the tour is marked seen so its card stays out of the bursts.
start_brindo
eventually 30 started || { log "brindo did not start"; exit 1; }
eventually 10 test -f "$db"
stop_brindo
sql "INSERT OR REPLACE INTO settings (key, value) VALUES ('tour.seen', 'yes');"

lost=0
corrupt=0
unloadable=0
done_rounds=0
budget_end=$((SECONDS + 140))
seen_file="$work/seen"
for round in $(seq 1 "$rounds"); do
    [ $SECONDS -ge $budget_end ] && break
    start_brindo
    if ! eventually 30 started; then
        unloadable=$((unloadable + 1))
        fail "round $round: brindo loads again after a kill"
        shot "crash-round-$round-no-window"
        stop_brindo
        continue
    fi
    before_load="${after_kill:-}"
    # The load itself may only touch timers.
    sleep 0.5
    if [ -n "$before_load" ] && [ "$(tasks_state)" != "$before_load" ]; then
        fail "round $round: loading after a kill leaves the tasks as they were"
        diff <(echo "$before_load") <(tasks_state) >&2
    fi

    rm -f "$seen_file"
    wait_ms=$((300 + RANDOM % 2700))
    spawn kill_later "$pid" "$(printf '%d.%03d' $((wait_ms / 1000)) $((wait_ms % 1000)))" "$seen_file"
    killer=$!
    step=0
    while kill -0 "$pid" 2>/dev/null && [ ! -e "$seen_file" ] && [ $step -lt 40 ]; do
        step=$((step + 1))
        if [ $((step % 3)) -eq 2 ]; then
            xdotool key ctrl+f
        else
            add_task "round$round item$step" || true
        fi
    done
    wait "$killer"
    wait "$pid" 2>/dev/null
    pid=""
    done_rounds=$((done_rounds + 1))

    check_result="$(sqlite3 -batch -noheader -cmd '.timeout 2000' "$db" 'PRAGMA integrity_check;' 2>&1)"
    if [ "$check_result" != "ok" ]; then
        corrupt=$((corrupt + 1))
        fail "round $round: the database passes the integrity check ($check_result)"
        cp "$db" "$artefacts/corrupt-round-$round.sqlite" 2>/dev/null
    fi
    # Every committed title is still there, and nothing finished is open again.
    now="$(seen_changes)"
    while IFS='|' read -r title status; do
        [ -z "$title" ] && continue
        if ! grep -Fxq "$title|$status" <<<"$now" && ! grep -Fxq "$title|done" <<<"$now"; then
            lost=$((lost + 1))
            log "round $round lost: $title|$status"
        fi
    done <"$seen_file"
    after_kill="$(tasks_state)"
    log "round $round: killed after ${wait_ms} ms and $step actions; $(wc -l <"$seen_file") tasks seen"
done

# The last kill's file loads too.
start_brindo
if eventually 30 started; then
    sleep 0.5
    check "the last killed file loads unchanged" test "$(tasks_state)" = "$after_kill"
else
    unloadable=$((unloadable + 1))
fi
shot "crash-final"
stop_brindo

log "crash rounds: $done_rounds, lost changes: $lost, corrupt databases: $corrupt, failed loads: $unloadable"
check "crash rounds ran" test "$done_rounds" -ge 5
check "no committed change was lost" test "$lost" -eq 0
check "no database was corrupt" test "$corrupt" -eq 0
check "every killed file loaded again" test "$unloadable" -eq 0
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
