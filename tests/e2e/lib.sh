# Shared by the end-to-end scripts: a private HOME and data folders, checks
# that count, polling instead of fixed sleeps, and the ways a user finds
# brindo's windows. Source it after setting `bin` and `artefacts`.
#
# Every process a script starts in the background goes through `spawn`, and
# the script ends them all when it exits, however it exits: at the end, after
# failed checks, on SIGINT, SIGTERM or SIGHUP, or when BRINDO_E2E_TIME_LIMIT
# seconds have passed (set below the test runner's own timeout, whose SIGKILL
# leaves no trap a chance). A brindo still running with this script's HOME
# after that fails the script.

# Under BRINDO_E2E_WORK when given, so that a sweep after the tests finds
# whatever was started with these homes (tests/e2e/leftovers.sh).
work_root="${BRINDO_E2E_WORK:-${TMPDIR:-/tmp}}"
mkdir -p "$work_root"
work="$(mktemp -d "$work_root/e2e.XXXXXX")"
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
# The brindo the script is driving now. Clearing it forgets nothing: every
# process started is in `started` until the script exits.
pid=""
started=()
at_exit_commands=()

log() { printf '%s\n' "$*" >&2; }
pass() { passed=$((passed + 1)); log "ok: $1"; }
fail() { failed=$((failed + 1)); log "FAILED: $1"; shot "failed-$(echo "$1" | tr -c 'a-z0-9' '-')"; }
check() { # check NAME COMMAND...: true when the check passed
    local name="$1"; shift
    if "$@"; then pass "$name"; else fail "$name"; return 1; fi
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

# Sees the command succeed on every try for $1 seconds.
throughout() {
    local seconds="$1"; shift
    local deadline=$((SECONDS + seconds))
    while [ $SECONDS -lt "$deadline" ]; do
        "$@" || return 1
        sleep 0.1
    done
}

# Runs the command in the background and keeps its pid (in $! as well) for
# the end of the script.
spawn() {
    "$@" &
    started+=($!)
}

runs() { kill -0 "$1" 2>/dev/null; }

# Ends the given processes of this script: SIGTERM, then SIGKILL for any that
# lingers ten seconds, then reaps them. A pid whose parent is not this shell
# is no longer ours (it ended and the number was given out again) and is left alone.
end_processes() { # end_processes PID...
    local p ours=()
    for p in "$@"; do
        [ -n "$p" ] && [ "$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')" = "$$" ] && ours+=("$p")
    done
    [ ${#ours[@]} -eq 0 ] && return 0
    kill -TERM "${ours[@]}" 2>/dev/null
    local deadline=$((SECONDS + 10))
    for p in "${ours[@]}"; do
        while runs "$p" && [ $SECONDS -lt "$deadline" ]; do sleep 0.1; done
    done
    kill -KILL "${ours[@]}" 2>/dev/null
    for p in "${ours[@]}"; do wait "$p" 2>/dev/null; done
    return 0
}

start_brindo() {
    spawn "$bin" >>"$work/brindo.log" 2>&1
    pid=$!
}

# Ends the current brindo (SIGTERM, as a logout does; SIGKILL if it hangs).
stop_brindo() {
    end_processes "$pid"
    pid=""
}

# Processes started with this script's HOME that still run, as "pid name"
# (the script itself started with another HOME).
still_running_here() {
    local f
    for f in $(grep -lzxF "HOME=$HOME" /proc/[0-9]*/environ 2>/dev/null); do
        # Looked at once more: it may have ended since.
        grep -qzxF "HOME=$HOME" "$f" 2>/dev/null || continue
        f="${f%/environ}"
        echo "${f#/proc/} $(cat "$f/comm" 2>/dev/null)"
    done
}

# Runs at exit once the processes have ended, last registered first.
at_exit() { at_exit_commands+=("$1"); }

cleanup() {
    local status=$? i
    # A subshell killed just after it was forked may run this trap: only the
    # script itself cleans up.
    [ "$BASHPID" = "$$" ] || return 0
    trap - EXIT INT TERM HUP
    if [ -n "${watchdog:-}" ]; then
        kill "$watchdog" 2>/dev/null
        wait "$watchdog" 2>/dev/null
    fi
    end_processes "${started[@]}"
    for ((i = ${#at_exit_commands[@]} - 1; i >= 0; i--)); do
        eval "${at_exit_commands[i]}"
    done
    # Whatever escaped the list (a child of a subshell, say) goes too; a brindo among them is a fault.
    local left p name
    left="$(still_running_here)"
    if [ -n "$left" ]; then
        while read -r p name; do
            kill -KILL "$p" 2>/dev/null
            if [ "$name" = brindo ]; then
                log "FAILED: brindo $p was left running"
                status=1
            fi
        done <<<"$left"
    fi
    # What brindo said goes with the screenshots when something failed.
    if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
        cp "$work"/*.log "$artefacts/" 2>/dev/null
    fi
    rm -rf "$work"
    exit "$status"
}
interrupted() { # interrupted SIGNAL STATUS
    [ "$BASHPID" = "$$" ] && log "FAILED: interrupted by $1"
    exit "$2"
}
trap cleanup EXIT
trap 'interrupted SIGINT 130' INT
trap 'interrupted SIGTERM 143' TERM
trap 'interrupted SIGHUP 129' HUP

# Stops the script with SIGTERM (so that it ends what it started) once its
# time is up. It waits in a builtin, so ending it leaves no sleep behind.
watchdog=""
if [ -n "${BRINDO_E2E_TIME_LIMIT:-}" ]; then
    mkfifo "$work/watchdog"
    (
        exec 9<>"$work/watchdog"
        read -r -t "$BRINDO_E2E_TIME_LIMIT" -u 9
        log "FAILED: still running after ${BRINDO_E2E_TIME_LIMIT} s"
        kill -TERM $$
    ) &
    watchdog=$!
fi

# Another program holding a database in a transaction of its own, as an
# editor's BEGIN EXCLUSIVE does, which keeps even readers out. The holder
# waits out any reader of the moment (a check's own sqlite3, say) rather than
# failing its BEGIN and going on without a lock, stops at the first error,
# and says "held" only once the lock is its own; `holds` proves it.
holder_input="$work/holder.fifo"
holder_output="$work/holder.out"
holder=""
held_file=""
hold_file() { # hold_file DATABASE [SQL run in the transaction]
    held_file="$1"
    mkdir -p "$(dirname "$held_file")"
    rm -f "$holder_input" && mkfifo "$holder_input"
    : >"$holder_output"
    # Not through spawn: a function's redirections are opened by this shell,
    # and opening the pipe would wait for a writer.
    sqlite3 -batch -bail -cmd '.timeout 10000' "$held_file" <"$holder_input" >"$holder_output" 2>&1 &
    holder=$!
    started+=("$holder")
    exec 7>"$holder_input"
    printf "BEGIN EXCLUSIVE;\n%s\nSELECT 'held';\n" "${2:-}" >&7
}
says_held() { grep -qx held "$holder_output"; }
database_locked() {
    ! sqlite3 -batch -cmd '.timeout 0' "$held_file" 'SELECT count(*) FROM sqlite_master;' >/dev/null 2>&1
}
holds() { eventually 15 says_held && runs "$holder" && database_locked; }
# The holder commits and ends once every copy of its input is closed.
commit_after() { sleep "$1" && printf 'COMMIT;\n' >&7; }
let_go_in() { # let_go_in SECONDS
    spawn commit_after "$1"
    exec 7>&-
}
holder_gone() { ! runs "$holder"; }
# Lets go (if not yet) and sees the holder end.
end_hold() {
    { true >&7; } 2>/dev/null && let_go_in 0
    eventually 10 holder_gone
    end_processes "$holder"
    sed "s/^/holder: /" "$holder_output" >&2
}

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

# The keyboard focus is with one of brindo's windows (an editor, the
# settings, the add field while its title is typed).
brindo_has_focus() {
    local focused
    focused="$(xdotool getwindowfocus 2>/dev/null)" || return 1
    xprop -id "$focused" WM_CLASS 2>/dev/null | grep -q '"brindo"'
}

brindo_lacks_focus() { ! brindo_has_focus; }

# The alert brindo shows when it cannot start: its visible window titled
# "brindo" (no character shows then).
alert_window() { xdotool search --onlyvisible --name '^brindo$' 2>/dev/null | head -n1; }
has_alert() { [ -n "$(alert_window)" ]; }
alert_has_focus() {
    local focused
    focused="$(xdotool getwindowfocus 2>/dev/null)" && [ "$(xdotool getwindowname "$focused" 2>/dev/null)" = brindo ]
}
# Asks the window manager to give the alert the keyboard; true once it has.
focus_alert() {
    local alert
    alert="$(alert_window)"
    [ -n "$alert" ] || return 1
    # --sync waits for the activation without end if the window manager refuses it.
    timeout 5 xdotool windowactivate --sync "$alert" >/dev/null 2>&1
    alert_has_focus
}
# Presses Return in the alert, as a user does once it is there, but only once
# the alert has the keyboard: before that the key would go elsewhere.
close_alert() { eventually 10 focus_alert && xdotool key Return; }

# The add field: brindo's window of that name, 36 high, or 54 with its
# warning line, found by its name. Its id and height.
add_field() {
    local id
    id="$(xdotool search --onlyvisible --name '^brindo add a task$' 2>/dev/null | head -n1)"
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || return 1
    echo "$id $HEIGHT"
}
field_open() { add_field >/dev/null; }
# Open, with the X input focus: keys typed now are the field's own, not held for it.
field_has_keyboard() {
    local field
    field="$(add_field | cut -d' ' -f1)" && [ -n "$field" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$field" ]
}
# The character shows, and no add field beside it.
field_closed() { character_window >/dev/null && ! field_open; }
# Open with the warning line under the text.
field_warns() { [ "$(add_field | cut -d' ' -f2)" = 54 ]; }

# Adds a task with the shortcut as a user does: the title typed straight
# after it, the keys held for the field however late it shows.
add_task() { # add_task TITLE [KEY]
    xdotool key ctrl+t type --args 1 --delay 20 "$1" key "${2:-Return}"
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

# A terminal in front that records every byte it is given, and what it got
# since `mark`. It takes sent events too (an xterm told allowSendEvents), so a
# title sent to it rather than to the add field would show.
typed="$work/typed"
terminal=""
mark=0
start_recording_terminal() {
    : >"$typed"
    spawn xterm -xrm 'XTerm*allowSendEvents: true' -title brindo-e2e-terminal -geometry 80x10+300+500 \
        -e sh -c 'stty raw -echo && exec cat >"$0"' "$typed"
    eventually 10 terminal_window >/dev/null
    terminal="$(terminal_window)"
}
terminal_window() { xdotool search --onlyvisible --name '^brindo-e2e-terminal$' 2>/dev/null | head -n1; }
terminal_focused() { [ -n "$terminal" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$terminal" ]; }
# --sync waits without end if the window manager refuses.
focus_terminal() { timeout 5 xdotool windowactivate --sync "$terminal" >/dev/null 2>&1; terminal_focused; }
mark_terminal() { mark="$(stat -c %s "$typed")"; }
terminal_got() { tail -c +$((mark + 1)) "$typed"; }
terminal_has() { [ "$(terminal_got)" = "$1" ]; }
tasks_titled() { sql "SELECT count(*) FROM tasks WHERE title = '$1';"; }
stored_once() { [ "$(tasks_titled "$1")" = 1 ]; }
# A key sent to the terminal as an event, not typed, reaches it.
terminal_takes_sent_events() {
    mark_terminal
    xdotool type --window "$terminal" "#" && eventually 5 terminal_has "#"
}
# No key left down: on any keyboard, as xinput reads each one, nor in the
# server's own keymap, and no modifier in its state (Num Lock and Caps Lock
# being locks, not keys held).
keyboards() { xinput list | sed -n 's/.*id=\([0-9]*\).*slave  keyboard.*/\1/p'; }
keymap_program='
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
display = x.XOpenDisplay(None)
if not display:
    sys.exit(2)
keys = (ctypes.c_ubyte * 32)()
x.XQueryKeymap(display, keys)
down = [i * 8 + bit for i in range(32) for bit in range(8) if keys[i] >> bit & 1]
windows = [ctypes.c_ulong() for _ in range(2)]
places = [ctypes.c_int() for _ in range(4)]
mask = ctypes.c_uint()
if not x.XQueryPointer(display, x.XDefaultRootWindow(display), *map(ctypes.byref, windows + places), ctypes.byref(mask)):
    sys.exit(2)
# Shift, Control, Mod1, Mod3, Mod4, Mod5.
held = mask.value & 0xed
print("keys down:", *down, "modifiers: %#x" % held)
sys.exit(1 if down or held else 0)
'
keys_held() { python3 -c "$keymap_program"; }
no_key_down() {
    local id
    for id in $(keyboards); do
        xinput query-state "$id" | grep -q '=down' && return 1
    done
    [ -n "$(keyboards)" ] && keys_held >/dev/null
}
# After a step: no key or modifier is left down, and none comes down in the
# 2 s after.
nothing_held() { # nothing_held NAME
    check "$1: no key or modifier is left down" eventually 5 no_key_down || log "$(keys_held)"
    check "$1: ... nor in the 2 s after" throughout 2 no_key_down || log "$(keys_held)"
}

# brindo, started for typing beside the recording terminal: the tour, which
# would take the first add for itself, closed, and the terminal in front.
start_brindo_to_type_beside() {
    xdotool mousemove 200 800
    start_brindo
    check "brindo starts" eventually 20 centred_at_top
    eventually 10 has_tour_card && eventually 5 card_at_rest && eventually 10 close_card
    check "the terminal has the keyboard again" eventually 10 focus_terminal
}

# The undo toast, found by its window's name.
toast_window() { xdotool search --onlyvisible --name '^brindo toast$' 2>/dev/null | head -n1; }
# The toast in its failure look: far wider than "undo", and just below the character.
toast_tells_failure() {
    local toast character
    toast="$(toast_window)" && [ -n "$toast" ] || return 1
    character="$(character_window)" || return 1
    eval "$(xdotool getwindowgeometry --shell "$character")"
    local bottom=$((Y + HEIGHT))
    eval "$(xdotool getwindowgeometry --shell "$toast")"
    [ "$WIDTH" -ge 300 ] && [ "$Y" -ge "$bottom" ] && [ "$Y" -le $((bottom + 20)) ]
}
# The toast's words on the screen, as a picture of the screen has them (a
# window there may show nothing yet): mostly its dark capsule, not what lies
# behind it, with light words across most of its width. The picture is kept
# as $artefacts/NAME.png.
toast_reads() { # toast_reads NAME
    local toast picture dark light words
    toast="$(toast_window)" && [ -n "$toast" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$toast")"
    picture="$artefacts/$1.png"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$picture" 2>/dev/null || return 1
    # Per cent of the pixels darker than 20 %, and lighter than 70 %.
    dark="$(convert "$picture" -colorspace gray -threshold 20% -negate -format '%[fx:round(100*mean)]' info:)"
    light="$(convert "$picture" -colorspace gray -threshold 70% -format '%[fx:round(100*mean)]' info:)"
    # How wide the light pixels spread.
    words="$(convert "$picture" -colorspace gray -threshold 70% -format '%@' info: 2>/dev/null)"
    words="${words%%x*}"
    [ "${dark:-0}" -ge 60 ] && [ "${light:-0}" -ge 2 ] && [ "${light:-0}" -le 35 ] && [ "${words:-0}" -ge $((WIDTH / 2)) ]
}

# The words of a line of light text on a dark picture, left to right, as
# "start width" in pixels: columns with ink, 3 or more without between words.
words_in() { # words_in PICTURE
    convert "$1" -colorspace gray -threshold 30% -scale 'x1!' -depth 8 -compress none pgm:- 2>/dev/null |
        tr -s ' \n' '\n\n' | tail -n +5 |
        awk '{ ink = $1 > 0 }
            ink && (start < 0 || gap >= 3) { if (start >= 0) print start, last - start + 1; start = NR - 1 }
            ink { last = NR - 1; gap = 0 }
            !ink { gap++ }
            BEGIN { start = -1 }
            END { if (start >= 0) print start, last - start + 1 }'
}
# The file of the font brindo draws titles in: the first rounded family
# installed, or the plain sans-serif.
task_font_file() {
    local family
    for family in Nunito "Varela Round" "M PLUS Rounded 1c" "Rounded Mplus 1c" Quicksand; do
        if [ -n "$(fc-list ":family=$family")" ]; then
            fc-match -f '%{file}' "$family"
            return
        fi
    done
    fc-match -f '%{file}' sans-serif
}
# The picture has the words of TEXT, as brindo's 12 pixel title font sets
# them, among its own: each where it should be after the first, as wide
# within 2 pixels (the last one as wide or wider, for what follows it).
shows_words() { # shows_words PICTURE TEXT
    local sample="$work/words.png"
    convert -background black -fill white -font "$(task_font_file)" -pointsize 12 -density 72 \
        label:"$2" "$sample" 2>/dev/null || return 1
    awk 'NR == FNR { ws[++n] = $1; ww[n] = $2; next } { ps[++m] = $1; pw[m] = $2 }
        function near(a, b) { return a - b <= 2 && b - a <= 2 }
        END {
            if (n == 0) exit 1
            for (i = 1; i + n - 1 <= m; i++) {
                same = 1
                for (k = 1; k <= n && same; k++) {
                    if (!near(ps[i + k - 1] - ps[i], ws[k] - ws[1])) same = 0
                    else if (k < n && !near(pw[i + k - 1], ww[k])) same = 0
                    else if (k == n && pw[i + k - 1] < ww[k] - 2) same = 0
                }
                if (same) exit 0
            }
            exit 1
        }' <(words_in "$sample") <(words_in "$1")
}
# The toast names the task: its words have the title, in quotes, among
# them. The picture is kept as $artefacts/NAME.png.
toast_names() { # toast_names NAME TITLE
    local toast picture="$artefacts/$1.png"
    toast="$(toast_window)" && [ -n "$toast" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$toast")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$picture" 2>/dev/null &&
        shows_words "$picture" "“$2”"
}
# The open field (opening down, below the character) shows TEXT in its text
# line, between the divider at its top and the warning line. The picture is
# kept as $artefacts/NAME.png.
field_shows() { # field_shows NAME TEXT
    local field picture="$artefacts/$1.png"
    field="$(add_field | cut -d' ' -f1)" && [ -n "$field" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$field")"
    import -window root -crop "${WIDTH}x26+${X}+$((Y + 4))" +repage "$picture" 2>/dev/null &&
        shows_words "$picture" "$2"
}
