# Shared by the end-to-end scripts: a private HOME and data folders, checks
# that count, polling instead of fixed sleeps, and the ways a user finds
# brindo's windows. Source it after setting `bin` and `artefacts`.

work="$(mktemp -d)"
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$artefacts"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# No session bus: brindo's tray icon and services stay in this X session
# rather than reaching the desktop the tests were started from.
unset DBUS_SESSION_BUS_ADDRESS
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
db="$XDG_DATA_HOME/Brindo/brindo.sqlite"

passed=0
failed=0
pid=""

log() { printf '%s\n' "$*" >&2; }
pass() { passed=$((passed + 1)); log "ok: $1"; }
fail() { failed=$((failed + 1)); log "FAILED: $1"; shot "failed-$(echo "$1" | tr -c 'a-z0-9' '-')"; }
check() { # check NAME COMMAND...
    local name="$1"; shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}
shot() { import -window root "$artefacts/$1.png" 2>/dev/null || true; }
# Waits for brindo's write lock rather than reading nothing while it commits.
sql() { sqlite3 -batch -noheader -cmd '.timeout 2000' "$db" "$1" 2>/dev/null; }

# Waits up to $1 seconds for the command to succeed.
eventually() {
    local timeout="$1"; shift
    local deadline=$((SECONDS + timeout))
    while ! "$@"; do
        [ $SECONDS -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

start_brindo() {
    "$bin" >>"$work/brindo.log" 2>&1 &
    pid=$!
}

stop_brindo() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        wait "$pid" 2>/dev/null
    fi
    pid=""
}

cleanup() {
    stop_brindo
    rm -rf "$work"
}
trap cleanup EXIT

# The character's window: brindo's visible window that sits at the top edge.
character_window() {
    local id
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        if [ "${Y:-1}" -eq 0 ] && [ "${HEIGHT:-0}" -ge 20 ] && [ "${HEIGHT:-0}" -le 60 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

screen_size() { xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2]; exit }'; }

centred_at_top() {
    local id
    id="$(character_window)" || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    local screen_width
    screen_width="$(screen_size | cut -d' ' -f1)"
    local centre=$((X + WIDTH / 2))
    [ $((centre - screen_width / 2)) -le 2 ] && [ $((screen_width / 2 - centre)) -le 2 ]
}

# The horizontal centre of the character's window (the brindo window 20 to 60 high nearest the top).
character_centre() {
    local id best_y=100000 centre=""
    for id in $(xdotool search --onlyvisible --class brindo 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
        if [ "${HEIGHT:-0}" -ge 20 ] && [ "${HEIGHT:-0}" -le 60 ] && [ "${Y:-100000}" -lt "$best_y" ]; then
            best_y=$Y
            centre=$((X + WIDTH / 2))
        fi
    done
    [ -n "$centre" ] && echo "$centre"
}

# The keyboard is with one of brindo's windows (the add panel once it is open).
brindo_has_focus() {
    local focused
    focused="$(xdotool getwindowfocus 2>/dev/null)" || return 1
    xprop -id "$focused" WM_CLASS 2>/dev/null | grep -q '"brindo"'
}

brindo_lacks_focus() { ! brindo_has_focus; }

# Opens the add panel with the shortcut and types a title once it has the
# keyboard (after the last add panel has let it go).
add_task() { # add_task TITLE [KEY]
    eventually 5 brindo_lacks_focus || return 1
    xdotool key ctrl+t
    eventually 5 brindo_has_focus || return 1
    xdotool type --delay 20 "$1"
    xdotool key "${2:-Return}"
}

task_row() { sql "SELECT title, IFNULL(duration_minutes, ''), status FROM tasks WHERE title = '$1';"; }
has_task() { [ "$(task_row "$1")" = "$2" ]; }

tour_card() { xdotool search --onlyvisible --name '^brindo tour$' 2>/dev/null | head -n1; }
has_tour_card() { [ -n "$(tour_card)" ]; }

# The card slides in: its close cross is clicked once it has come to rest,
# and again (as a user would) if the first click came too early.
card_geometry() { local c; c="$(tour_card)" && [ -n "$c" ] && xdotool getwindowgeometry "$c" 2>/dev/null | tail -n2 | paste -sd' '; }
card_at_rest() { local a; a="$(card_geometry)" && sleep 0.3 && [ "$a" = "$(card_geometry)" ]; }
tour_seen() { [ "$(sql "SELECT value FROM settings WHERE key = 'tour.seen';")" = yes ]; }
close_card() {
    local card
    card="$(tour_card)"
    # The close cross sits at the card's top right, inside the window's shadow margin.
    [ -n "$card" ] && xdotool mousemove --window "$card" 370 78 click 1
    xdotool mousemove 200 800
    eventually 3 tour_seen
}
