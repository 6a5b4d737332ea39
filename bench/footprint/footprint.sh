#!/usr/bin/env bash
# brindo's footprint beside a bare Qt Widgets window, in one run on a private
# Xvfb + openbox display: start-up to the character's window on screen,
# resident memory after the settle time, and wake-ups and context switches per
# minute at rest (brindo with no timed task, and with a draining timer).
# Usage: footprint.sh BUILD_DIR   (a build with the brindo, bare_window and
# footprint_map_probe targets; Release for figures worth quoting)
# Tunables: FOOTPRINT_RUNS (start-ups per program, 5), FOOTPRINT_SETTLE_SECONDS
# (10), FOOTPRINT_REST_SECONDS (the at-rest window, 60), FOOTPRINT_RING_SIDE
# (the timer ring's size in pixels, 20: damage rectangles of that size are the
# ring's repaints).
set -euo pipefail

build="$(cd "${1:?usage: footprint.sh BUILD_DIR}" && pwd)"
brindo="$build/app/brindo"
bare="$build/bench/footprint/bare_window"
probe="$build/bench/footprint/footprint_map_probe"
counter="$build/bench/footprint/footprint_repaint_counter"
runs="${FOOTPRINT_RUNS:-5}"
settle="${FOOTPRINT_SETTLE_SECONDS:-10}"
rest="${FOOTPRINT_REST_SECONDS:-60}"
ring="${FOOTPRINT_RING_SIDE:-20}"
for exe in "$brindo" "$bare" "$probe" "$counter"; do
    if [ ! -x "$exe" ]; then
        echo "footprint: $exe is missing; build the brindo, bare_window and footprint_* targets." >&2
        exit 1
    fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
running=()
cleanup() {
    local pid
    for pid in "${running[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A private display, like scripts/test's; -s 0 keeps it from blanking.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -s 0 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "footprint: Xvfb did not start." >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
# The pointer rests away from the character, so its list stays folded.
xdotool mousemove 200 800

# brindo runs in a home of its own: the user's data is never touched.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
db="$XDG_DATA_HOME/Brindo/brindo.sqlite"

# launch CLASS PROGRAM: starts it, waits for its window at the top edge and
# sets $pid and $startup_ms.
launch() {
    local result
    result="$("$probe" --log "$work/$1.log" "$@")" || {
        echo "footprint: $2 did not show its window; its log:" >&2
        tail -n 20 "$work/$1.log" >&2 || true
        exit 1
    }
    read -r pid startup_ms <<<"$result"
    running+=("$pid")
}

# Ends the program the way a logout does, and waits until it has gone.
stop() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 100); do
        # Gone, or a zombie waiting for whoever adopted it to reap it.
        [ -d "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$1" 2>/dev/null || true
    local kept=()
    local each
    for each in "${running[@]}"; do
        [ "$each" = "$1" ] || kept+=("$each")
    done
    running=("${kept[@]+"${kept[@]}"}")
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Every thread's counters, one line each: tid, name, voluntary and
# involuntary switches, and times put on a CPU (schedstat's third field).
thread_counters() {
    local task
    for task in /proc/"$1"/task/*; do
        [ -r "$task/status" ] || continue
        awk -v tid="${task##*/}" -v comm="$(tr ' ' '_' <"$task/comm")" -v runs="$(awk '{ print $3 }' "$task/schedstat" 2>/dev/null || echo 0)" '
            /^voluntary_ctxt_switches/ { vol = $2 }
            /^nonvoluntary_ctxt_switches/ { inv = $2 }
            END { print tid, comm, vol, inv, runs }' "$task/status"
    done
}

# at_rest LABEL PID CLASS: after the settle time, resident memory; then the
# counters and what the window drew over the rest window, per minute.
at_rest() {
    local label="$1" pid="$2" class="$3"
    sleep "$settle"
    local rss pss
    rss="$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"
    pss="$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)"
    "$counter" "$class" "$rest" "$ring" "$ring" >"$work/drawn" 2>"$work/sizes.$label" &
    local counting=$!
    thread_counters "$pid" >"$work/before"
    sleep "$rest"
    thread_counters "$pid" >"$work/after"
    wait "$counting" || echo "- -" >"$work/drawn"
    awk -v label="$label" -v minutes="$(awk -v s="$rest" 'BEGIN { print s / 60 }')" '
        $1 == "-" { print label, "-", "-"; next }
        { printf "%s %.1f %.1f\n", label, $1 / minutes, $2 / minutes }' "$work/drawn" >>"$work/drawing"
    # Per thread deltas, per minute; threads born in the window count from 0.
    awk -v minutes="$(awk -v s="$rest" 'BEGIN { print s / 60 }')" -v label="$label" -v main="$pid" '
        NR == FNR { vol[$1] = $3; inv[$1] = $4; runs[$1] = $5; next }
        {
            dv = ($3 - vol[$1]) / minutes; di = ($4 - inv[$1]) / minutes; dr = ($5 - runs[$1]) / minutes
            tv += dv; ti += di; tr += dr
            if ($1 == main) mv = dv
            printf "    %-28s %-18s %8.1f vol/min %6.1f invol/min %8.1f runs/min\n", label, $2 "(" $1 ")", dv, di, dr > "/dev/stderr"
        }
        END { printf "%s %.1f %.1f %.1f %.1f\n", label, mv, tv, ti, tr }' "$work/before" "$work/after" \
        >>"$work/rest" 2>>"$work/threads"
    echo "$label $rss $pss" >>"$work/memory"
}

echo "footprint: display $DISPLAY, $runs start-ups each, settle ${settle}s, rest window ${rest}s" >&2

# First launch: brindo creates its database; the tour is marked as seen so
# that the runs below measure a returning user's brindo, not the tour.
launch brindo "$brindo"
first_launch_ms="$startup_ms"
stop "$pid"
sqlite3 "$db" "INSERT OR REPLACE INTO settings (key, value) VALUES ('tour.seen', 'yes');"

# 1. Start-up to the character's window mapped, alternating the two programs
#    so that the machine's load falls on both alike.
: >"$work/brindo.ms"
: >"$work/bare.ms"
for _ in $(seq "$runs"); do
    launch bare_window "$bare"
    echo "$startup_ms" >>"$work/bare.ms"
    stop "$pid"
    launch brindo "$brindo"
    echo "$startup_ms" >>"$work/brindo.ms"
    stop "$pid"
done
brindo_ms="$(median <"$work/brindo.ms")"
bare_ms="$(median <"$work/bare.ms")"

# 2 and 3. Memory after the settle time, then the counters at rest.
launch bare_window "$bare"
at_rest bare "$pid" bare_window
stop "$pid"
launch brindo "$brindo"
at_rest brindo "$pid" brindo
stop "$pid"

# A draining timer: a 30-minute task whose timer started just now. The day
# key is the logical day's (it rolls over at 04:00 local time).
day="$(date -d '-4 hours' +%F)"
now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
sqlite3 "$db" "INSERT INTO tasks (day, title, position, status, created_at, duration_minutes, focus_seconds, running_since)
    VALUES ('$day', 'focus', 0, 'open', '$now', 30, 0, '$now');"
launch brindo "$brindo"
at_rest brindo+timer "$pid" brindo
stop "$pid"
still_running="$(sqlite3 "$db" "SELECT running_since IS NULL AND focus_seconds > 0 FROM tasks WHERE title = 'focus';")"

# The table.
field() { awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$3"; }
bare_rss="$(field bare 2 "$work/memory")"
brindo_rss="$(field brindo 2 "$work/memory")"
echo
echo "Footprint (Release, Xvfb 1920x1080 + openbox; the machine is shared, so times are noisy: medians)"
printf '%-34s %12s %12s %12s\n' "" "bare Qt" "brindo" "brindo+timer"
printf '%-34s %12s %12s %12s\n' "start-up to window mapped, ms" "$bare_ms" "$brindo_ms" "-"
printf '%-34s %12s %12s %12s\n' "  first launch (creates the db), ms" "-" "$first_launch_ms" "-"
printf '%-34s %12s %12s %12s\n' "resident memory after ${settle}s, MB" \
    "$(awk -v k="$bare_rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$brindo_rss" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$(field brindo+timer 2 "$work/memory")" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-34s %12s %12s %12s\n' "proportional set size, MB" \
    "$(awk -v k="$(field bare 3 "$work/memory")" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$(field brindo 3 "$work/memory")" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v k="$(field brindo+timer 3 "$work/memory")" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '%-34s %12s %12s %12s\n' "wake-ups/min, main thread" \
    "$(field bare 2 "$work/rest")" "$(field brindo 2 "$work/rest")" "$(field brindo+timer 2 "$work/rest")"
printf '%-34s %12s %12s %12s\n' "wake-ups/min, all threads" \
    "$(field bare 3 "$work/rest")" "$(field brindo 3 "$work/rest")" "$(field brindo+timer 3 "$work/rest")"
printf '%-34s %12s %12s %12s\n' "involuntary switches/min" \
    "$(field bare 4 "$work/rest")" "$(field brindo 4 "$work/rest")" "$(field brindo+timer 4 "$work/rest")"
# Context switches: the voluntary ones (the wake-ups above) and the involuntary ones.
switches() { awk -v label="$1" '$1 == label { printf "%.1f", $3 + $4 }' "$work/rest"; }
printf '%-34s %12s %12s %12s\n' "context switches/min, all threads" \
    "$(switches bare)" "$(switches brindo)" "$(switches brindo+timer)"
printf '%-34s %12s %12s %12s\n' "times on a CPU/min (schedstat)" \
    "$(field bare 5 "$work/rest")" "$(field brindo 5 "$work/rest")" "$(field brindo+timer 5 "$work/rest")"
printf '%-34s %12s %12s %12s\n' "window drawing requests/min" \
    "$(field bare 2 "$work/drawing")" "$(field brindo 2 "$work/drawing")" "$(field brindo+timer 2 "$work/drawing")"
printf '%-34s %12s %12s %12s\n' "  of them ${ring}x${ring} (ring repaints)/min" \
    "$(field bare 3 "$work/drawing")" "$(field brindo 3 "$work/drawing")" "$(field brindo+timer 3 "$work/drawing")"
echo
echo "Start-ups, ms: bare Qt $(paste -sd' ' "$work/bare.ms"); brindo $(paste -sd' ' "$work/brindo.ms")"
echo "Sizes drawn with a draining timer (width x height: count over ${rest}s):"
sed 's/^/    /' "$work/sizes.brindo+timer"
echo
echo "Per thread, at rest:"
cat "$work/threads"
echo
awk -v brindo="$brindo_ms" -v bare="$bare_ms" 'BEGIN {
    ratio = brindo / bare
    printf "start-up ratio: %.2fx the bare window (goal <= 1.5x): %s\n", ratio, ratio <= 1.5 ? "met" : "NOT met" }'
awk -v brindo="$brindo_rss" -v bare="$bare_rss" 'BEGIN {
    extra = (brindo - bare) / 1024
    printf "resident memory: +%.1f MB over the bare window (goal <= +15 MB): %s\n", extra, extra <= 15 ? "met" : "NOT met" }'
awk -v woken="$(field brindo 2 "$work/rest")" 'BEGIN {
    # Its own timers: the check-in tick every 30 s and the notch-clash poll
    # every 10 s. A firing wakes the main thread once, and once more while it
    # waits for the X server to answer the poll.
    firings = 60 / 30 + 60 / 10
    printf "main-thread wake-ups at rest: %.1f/min; its own timers fire %d times a minute, up to %d wake-ups with the X replies they wait for: %s\n",
        woken, firings, 2 * firings, woken <= 2 * firings ? "met" : "NOT met" }'
awk -v drawn="$(field brindo+timer 3 "$work/drawing")" 'BEGIN {
    if (drawn == "-") exit
    printf "ring repaints with a draining 30-minute timer: %.1f/min (goal <= 10/min): %s\n", drawn, drawn <= 10 ? "met" : "NOT met" }'
if [ "$still_running" = "1" ]; then
    echo "(the timer ran through the draining-timer window and was banked on exit)"
else
    echo "footprint: warning: the draining timer did not run as prepared" >&2
fi
