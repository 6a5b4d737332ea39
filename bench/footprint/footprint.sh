#!/usr/bin/env bash
# brindo's footprint beside a bare Qt Widgets window, in one run on a private
# Xvfb + openbox display: start-up to the character's window on screen (wall
# clock and CPU time), resident memory after the settle time, and CPU time,
# wake-ups and context switches per minute at rest (brindo with no task, and
# with a draining timer); then brindo's resident memory, and the X server's,
# at rest, with the pointer resting on the character, during a drag of it
# and after the drop. Each figure with a goal is printed with its verdict.
# Usage: footprint.sh BUILD_DIR   (a build with the brindo, bare_window and
# footprint_* targets; Release for figures worth quoting)
# Tunables: FOOTPRINT_RUNS (start-ups per program, 11), FOOTPRINT_SETTLE_SECONDS
# (10), FOOTPRINT_REST_SECONDS (the at-rest window, 180),
# FOOTPRINT_TIMER_SECONDS (the window with a draining timer, 60),
# FOOTPRINT_RING_SIDE (the timer ring's size in pixels, 20: damage rectangles of
# that size are the ring's repaints).
set -euo pipefail

build="$(cd "${1:?usage: footprint.sh BUILD_DIR}" && pwd)"
brindo="$build/app/brindo"
bare="$build/bench/footprint/bare_window"
probe="$build/bench/footprint/footprint_map_probe"
counter="$build/bench/footprint/footprint_repaint_counter"
cputime="$build/bench/footprint/footprint_cpu_time"
runs="${FOOTPRINT_RUNS:-11}"
settle="${FOOTPRINT_SETTLE_SECONDS:-10}"
rest="${FOOTPRINT_REST_SECONDS:-180}"
timer_rest="${FOOTPRINT_TIMER_SECONDS:-60}"
ring="${FOOTPRINT_RING_SIDE:-20}"

# The goals each figure is judged against.
goal_startup_ratio=1.3
goal_startup_runs=11
goal_extra_mb=8
goal_rest_cpu_ms=6
goal_rest_seconds=180
goal_ring_repaints=10
for exe in "$brindo" "$bare" "$probe" "$counter" "$cputime"; do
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
# sets $pid, $startup_ms and $startup_cpu_ms (the CPU time used by then).
launch() {
    local result
    result="$("$probe" --log "$work/$1.log" "$@")" || {
        echo "footprint: $2 did not show its window; its log:" >&2
        tail -n 20 "$work/$1.log" >&2 || true
        exit 1
    }
    read -r pid startup_ms startup_cpu_ms <<<"$result"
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

# at_rest LABEL PID CLASS SECONDS: after the settle time, resident memory;
# then the CPU time, the counters and what the window drew over SECONDS at
# rest, per minute.
at_rest() {
    local label="$1" pid="$2" class="$3" seconds="$4"
    sleep "$settle"
    local rss pss cpu_before cpu_after
    rss="$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"
    pss="$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)"
    "$counter" "$class" "$seconds" "$ring" "$ring" >"$work/drawn" 2>"$work/sizes.$label" &
    local counting=$!
    thread_counters "$pid" >"$work/before"
    cpu_before="$("$cputime" "$pid")"
    sleep "$seconds"
    cpu_after="$("$cputime" "$pid")"
    thread_counters "$pid" >"$work/after"
    wait "$counting" || echo "- -" >"$work/drawn"
    local minutes
    minutes="$(awk -v s="$seconds" 'BEGIN { print s / 60 }')"
    awk -v label="$label" -v minutes="$minutes" -v a="$cpu_before" -v b="$cpu_after" \
        'BEGIN { printf "%s %.2f\n", label, (b - a) / minutes }' >>"$work/cpu"
    awk -v label="$label" -v minutes="$minutes" '
        $1 == "-" { print label, "-", "-"; next }
        { printf "%s %.1f %.1f\n", label, $1 / minutes, $2 / minutes }' "$work/drawn" >>"$work/drawing"
    # Per thread deltas, per minute; threads born in the window count from 0.
    awk -v minutes="$minutes" -v label="$label" -v main="$pid" '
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
echo "footprint: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs at the start" >&2
load_start="$(cut -d' ' -f1-3 /proc/loadavg)"

# First launch: brindo creates its database; the tour is marked as seen so
# that the runs below measure a returning user's brindo, not the tour.
launch brindo "$brindo"
first_launch_ms="$startup_ms"
stop "$pid"
sqlite3 "$db" "INSERT OR REPLACE INTO settings (key, value) VALUES ('tour.seen', 'yes');"

# 1. Start-up to the character's window mapped, alternating the two programs
#    so that the machine's load falls on both alike; the CPU time used by
#    then beside each.
: >"$work/brindo.ms"
: >"$work/bare.ms"
: >"$work/brindo.cpu"
: >"$work/bare.cpu"
for _ in $(seq "$runs"); do
    launch bare_window "$bare"
    echo "$startup_ms" >>"$work/bare.ms"
    echo "$startup_cpu_ms" >>"$work/bare.cpu"
    stop "$pid"
    launch brindo "$brindo"
    echo "$startup_ms" >>"$work/brindo.ms"
    echo "$startup_cpu_ms" >>"$work/brindo.cpu"
    stop "$pid"
done
brindo_ms="$(median <"$work/brindo.ms")"
bare_ms="$(median <"$work/bare.ms")"
brindo_cpu_ms="$(median <"$work/brindo.cpu")"
bare_cpu_ms="$(median <"$work/bare.cpu")"

# 2 and 3. Memory after the settle time, then CPU time and the counters at rest.
launch bare_window "$bare"
at_rest bare "$pid" bare_window "$rest"
stop "$pid"
launch brindo "$brindo"
at_rest brindo "$pid" brindo "$rest"
stop "$pid"

# A draining timer: a 30-minute task whose timer started just now. The day
# key is the logical day's (it rolls over at 04:00 local time).
day="$(date -d '-4 hours' +%F)"
now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
sqlite3 "$db" "INSERT INTO tasks (day, title, position, status, created_at, duration_minutes, focus_seconds, running_since)
    VALUES ('$day', 'focus', 0, 'open', '$now', 30, 0, '$now');"
launch brindo "$brindo"
at_rest brindo+timer "$pid" brindo "$timer_rest"
stop "$pid"
still_running="$(sqlite3 "$db" "SELECT running_since IS NULL AND focus_seconds > 0 FROM tasks WHERE title = 'focus';")"
sqlite3 "$db" "DELETE FROM tasks WHERE title = 'focus';"

# 4. Memory as the character is used: brindo with no task at rest, after the
#    pointer came to rest on it (the list opens, and the drop targets get
#    ready), while it is dragged (the drop targets show) and after the drop;
#    the X server's beside it, for what it keeps of our windows. The drag
#    goes down from the top centre and back, so the character ends where it
#    began.
kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
# Whether a window of brindo's as large as the screen shows: the drop targets.
drop_targets_shown() {
    local window
    for window in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -q '^WIDTH=1920$' && return 0
    done
    return 1
}
launch brindo "$brindo"
sleep "$settle"
used_rest="$(kb "$pid")"
server_rest="$(kb "$xvfb_pid")"
xdotool mousemove 960 10
sleep 3
used_hover="$(kb "$pid")"
server_hover="$(kb "$xvfb_pid")"
xdotool mousedown 1
for _ in $(seq 20); do
    xdotool mousemove_relative -- 0 20
    sleep 0.02
done
sleep 1
used_drag="$(kb "$pid")"
server_drag="$(kb "$xvfb_pid")"
dragged=0
drop_targets_shown && dragged=1
for _ in $(seq 20); do
    xdotool mousemove_relative -- 0 -20
    sleep 0.02
done
xdotool mouseup 1
sleep 1
xdotool mousemove 200 800
sleep 3
used_after="$(kb "$pid")"
server_after="$(kb "$xvfb_pid")"
stop "$pid"
load_end="$(cut -d' ' -f1-3 /proc/loadavg)"

# The verdicts.
field() { awk -v label="$1" -v column="$2" '$1 == label { print $column }' "$3"; }
bare_rss="$(field bare 2 "$work/memory")"
brindo_rss="$(field brindo 2 "$work/memory")"
brindo_rest_cpu="$(field brindo 2 "$work/cpu")"
startup_ratio="$(awk -v a="$brindo_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')"
cpu_ratio="$(awk -v a="$brindo_cpu_ms" -v b="$bare_cpu_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
extra_mb="$(awk -v a="$brindo_rss" -v b="$bare_rss" 'BEGIN { printf "%.1f", (a - b) / 1024 }')"
if [ "$runs" -lt "$goal_startup_runs" ]; then
    startup_verdict="not judged: fewer than $goal_startup_runs start-ups"
else
    startup_verdict="$(awk -v r="$startup_ratio" -v g="$goal_startup_ratio" 'BEGIN { print (r <= g ? "met" : "NOT met") }')"
fi
memory_verdict="$(awk -v e="$extra_mb" -v g="$goal_extra_mb" 'BEGIN { print (e <= g ? "met" : "NOT met") }')"
if [ "$rest" -lt "$goal_rest_seconds" ]; then
    rest_verdict="not judged: a window under ${goal_rest_seconds}s"
else
    rest_verdict="$(awk -v c="$brindo_rest_cpu" -v g="$goal_rest_cpu_ms" 'BEGIN { print (c <= g ? "met" : "NOT met") }')"
fi
ring_drawn="$(field brindo+timer 3 "$work/drawing")"
ring_verdict="$(awk -v d="$ring_drawn" -v g="$goal_ring_repaints" 'BEGIN { if (d == "-") print "not measured"; else print (d <= g ? "met" : "NOT met") }')"
woken="$(field brindo 2 "$work/rest")"
# Its own timers: the notch-clash poll every 10 s wakes the main thread for
# its timer and for each of the two X replies it waits for (the window list
# and the active window, which may arrive apart); the check-in tick every
# 30 s asks nothing of the X server with no task, so it wakes it once at most
# (none when it falls on a poll).
firings=$((60 / 30 + 60 / 10))
wake_bound=$((60 / 10 * 3 + 60 / 30))
wake_verdict="$(awk -v w="$woken" -v b="$wake_bound" 'BEGIN { print (w <= b ? "met" : "NOT met") }')"

mb() { awk -v k="$1" 'BEGIN { if (k == "") print "-"; else printf "%.1f", k / 1024 }'; }
row() { printf '%-40s %10s %10s %12s   %s\n' "$@"; }
echo
echo "Footprint (Release, Xvfb 1920x1080 + openbox; the machine is shared, so times are noisy: medians)"
echo "Load average (1, 5, 15 min) on $(nproc) CPUs: $load_start at the start, $load_end at the end"
row "" "bare Qt" "brindo" "brindo+timer" "goal: verdict"
row "start-up to window mapped, ms" "$bare_ms" "$brindo_ms" "-" \
    "<= ${goal_startup_ratio}x the bare window (median of >= $goal_startup_runs): ${startup_ratio}x, $startup_verdict"
row "  CPU time to window mapped, ms" "$bare_cpu_ms" "$brindo_cpu_ms" "-" "(reported) ${cpu_ratio}x the bare window"
row "  first launch (creates the db), ms" "-" "$first_launch_ms" "-" ""
row "resident memory after ${settle}s, MB" "$(mb "$bare_rss")" "$(mb "$brindo_rss")" \
    "$(mb "$(field brindo+timer 2 "$work/memory")")" \
    "<= the bare window + ${goal_extra_mb} MB: +${extra_mb} MB, $memory_verdict"
row "proportional set size, MB" "$(mb "$(field bare 3 "$work/memory")")" "$(mb "$(field brindo 3 "$work/memory")")" \
    "$(mb "$(field brindo+timer 3 "$work/memory")")" ""
row "CPU time at rest, ms/min" "$(field bare 2 "$work/cpu")" "$brindo_rest_cpu" "$(field brindo+timer 2 "$work/cpu")" \
    "<= $goal_rest_cpu_ms ms/min with no task over ${goal_rest_seconds}s (measured over ${rest}s): $rest_verdict"
row "wake-ups/min, main thread" "$(field bare 2 "$work/rest")" "$woken" "$(field brindo+timer 2 "$work/rest")" \
    "<= $wake_bound with no task (its $firings timer firings and the X replies they wait for): $wake_verdict"
row "wake-ups/min, all threads" "$(field bare 3 "$work/rest")" "$(field brindo 3 "$work/rest")" \
    "$(field brindo+timer 3 "$work/rest")" ""
row "involuntary switches/min" "$(field bare 4 "$work/rest")" "$(field brindo 4 "$work/rest")" \
    "$(field brindo+timer 4 "$work/rest")" ""
# Context switches: the voluntary ones (the wake-ups above) and the involuntary ones.
switches() { awk -v label="$1" '$1 == label { printf "%.1f", $3 + $4 }' "$work/rest"; }
row "context switches/min, all threads" "$(switches bare)" "$(switches brindo)" "$(switches brindo+timer)" ""
row "times on a CPU/min (schedstat)" "$(field bare 5 "$work/rest")" "$(field brindo 5 "$work/rest")" \
    "$(field brindo+timer 5 "$work/rest")" ""
row "window drawing requests/min" "$(field bare 2 "$work/drawing")" "$(field brindo 2 "$work/drawing")" \
    "$(field brindo+timer 2 "$work/drawing")" ""
row "  of them ${ring}x${ring} (ring repaints)/min" "$(field bare 3 "$work/drawing")" "$(field brindo 3 "$work/drawing")" \
    "$ring_drawn" "<= $goal_ring_repaints with a draining timer: $ring_verdict"
echo
# As the character is used: brindo's resident memory, and the X server's, with
# each one's growth over brindo at rest.
grown() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f", (a - b) / 1024 }'; }
echo "Resident memory as the character is used (brindo with no task), MB:"
printf '    %-34s %18s %18s\n' "" "brindo" "X server"
printf '    %-34s %18s %18s\n' "at rest after ${settle}s" "$(mb "$used_rest")" "$(mb "$server_rest")"
for moment in hover drag after; do
    case "$moment" in
        hover) label="the pointer resting on it 3 s" ;;
        drag) label="dragged, drop targets up" ;;
        after) label="3 s after the drop" ;;
    esac
    used_var="used_$moment"
    server_var="server_$moment"
    printf '    %-34s %18s %18s\n' "$label" \
        "$(mb "${!used_var}") ($(grown "${!used_var}" "$used_rest"))" \
        "$(mb "${!server_var}") ($(grown "${!server_var}" "$server_rest"))"
done
if [ "$dragged" != "1" ]; then
    echo "footprint: warning: the drop targets did not show during the drag" >&2
fi
echo
echo "At rest: bare and brindo over ${rest}s each, brindo+timer over ${timer_rest}s."
echo "Start-ups, ms: bare Qt $(paste -sd' ' "$work/bare.ms"); brindo $(paste -sd' ' "$work/brindo.ms")"
echo "CPU time to the window, ms: bare Qt $(paste -sd' ' "$work/bare.cpu"); brindo $(paste -sd' ' "$work/brindo.cpu")"
echo "Sizes drawn with a draining timer (width x height: count over ${timer_rest}s):"
sed 's/^/    /' "$work/sizes.brindo+timer"
echo
echo "Per thread, at rest:"
cat "$work/threads"
echo
if [ "$still_running" = "1" ]; then
    echo "(the timer ran through the draining-timer window and was banked on exit)"
else
    echo "footprint: warning: the draining timer did not run as prepared" >&2
fi
