#!/usr/bin/env bash
# The add field where a window manager meets it, on openbox, IceWM and Fluxbox
# in turn, each on an X server of the script's own: the window the user was
# in goes while a title is typed (killed, its command ended, unmapped), and
# the title goes on in the field, whole and once, none of it reaching another
# window; at its Return the keyboard goes to the window the manager chose,
# which gets what is typed next at once. A brindo killed mid-title leaves the
# keys to the window under the pointer. Every byte each terminal gets is
# recorded.
# Usage: managers_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# A recording xterm named NAME at GEOMETRY, whose bytes go to $work/NAME.
record() { # record NAME GEOMETRY [SECONDS: the command ends then]
    local name="$1" geometry="$2" seconds="${3:-}"
    : >"$work/$name"
    if [ -n "$seconds" ]; then
        spawn xterm -xrm 'XTerm*allowSendEvents: true' -title "$name" -geometry "$geometry" \
            -e sh -c 'stty raw -echo && { cat >"$0" & sleep "$1"; kill $!; }' "$work/$name" "$seconds"
    else
        spawn xterm -xrm 'XTerm*allowSendEvents: true' -title "$name" -geometry "$geometry" \
            -e sh -c 'stty raw -echo && exec cat >"$0"' "$work/$name"
    fi
    eventually 10 window_named "$name" >/dev/null
}
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
got() { cat "$work/$1"; }
has_got() { [ "$(got "$1")" = "$2" ]; }
focus_named() { # focus_named NAME: the manager gives it the keyboard
    local id
    id="$(window_named "$1")" && [ -n "$id" ] || return 1
    timeout 5 xdotool windowactivate --sync "$id" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ]
}
field_has_focus() {
    local field
    field="$(add_field | cut -d' ' -f1)" && [ -n "$field" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$field" ]
}
brindo_ended() { ! runs "$pid"; }

# A private X server with MANAGER on it; DISPLAY is set to it.
start_display() { # start_display MANAGER
    local file="$work/display-$1"
    : >"$file"
    spawn Xvfb -displayfd 3 -screen 0 1920x1080x24 -s 0 -nolisten tcp 3>"$file" 2>/dev/null
    eventually 10 test -s "$file" || return 1
    export DISPLAY=":$(head -n1 "$file")"
    case "$1" in
        openbox) spawn openbox --sm-disable >/dev/null 2>&1 ;;
        icewm) spawn icewm >/dev/null 2>&1 ;;
        fluxbox) spawn fluxbox >/dev/null 2>&1 ;;
    esac
    eventually 15 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"
}

scene() { # scene MANAGER HOW: the window typed in goes mid-title
    local manager="$1" how="$2" name="$1 $2" title="gone $2"
    record stays 80x10+200+500
    if [ "$how" = ended ]; then
        record goes 80x10+900+500 4
    else
        record goes 80x10+900+500
    fi
    local goes
    goes="$(window_named goes)"
    check "$name: the window typed in has the keyboard" eventually 10 focus_named goes || return
    xdotool key ctrl+t type --args 1 --delay 30 "$title"
    check "$name: the field has the keyboard" eventually 5 field_has_focus
    case "$how" in
        killed) xdotool windowkill "$goes" ;;
        unmapped) xdotool windowunmap "$goes" ;;
        ended) eventually 10 sh -c "! xdotool search --onlyvisible --name '^goes\$' >/dev/null 2>&1" ;;
    esac
    # Whatever the manager does with the keyboard now, the title goes on at once.
    xdotool type --args 1 --delay 30 " too" key Return type --args 1 --delay 20 "abc"
    check "$name: the title is stored once, whole" eventually 10 stored_once "$title too"
    check "$name: what follows the Return reaches the window the manager chose" eventually 5 has_got stays "abc" \
        || log "stays got: $(got stays | od -c | head -n3)"
    check "$name: nothing of the title reached the window that went" has_got goes "" \
        || log "goes got: $(got goes | od -c | head -n3)"
    check "$name: the field closed" eventually 5 field_closed
    nothing_held "$name"
    [ "$how" = unmapped ] && xdotool windowkill "$goes" 2>/dev/null
    xdotool windowkill "$(window_named stays)" 2>/dev/null
    eventually 5 sh -c "! xdotool search --onlyvisible --name '^(stays|goes)\$' >/dev/null 2>&1"
}

killed_mid_title() { # killed_mid_title MANAGER
    local name="$1 brindo killed"
    record under 80x10+200+500
    check "$name: the terminal has the keyboard" eventually 10 focus_named under || return
    eval "$(xdotool getwindowgeometry --shell "$(window_named under)")"
    xdotool mousemove $((X + 50)) $((Y + 50))
    xdotool key ctrl+t type --args 1 --delay 30 "half a"
    check "$name: the field has the keyboard" eventually 5 field_has_focus
    kill -KILL "$pid"
    check "$name: brindo is gone" eventually 5 brindo_ended
    xdotool type --delay 30 "typed on"
    check "$name: the keys reach the window under the pointer, unasked" eventually 5 has_got under "typed on" \
        || log "under got: $(got under | od -c | head -n3)"
    nothing_held "$name"
    xdotool windowkill "$(window_named under)" 2>/dev/null
}

managers=("$@")
managers=("${managers[@]:2}")
[ ${#managers[@]} -eq 0 ] && managers=(openbox icewm fluxbox)
for manager in "${managers[@]}"; do
    if ! command -v "$manager" >/dev/null; then
        fail "$manager is installed"
        continue
    fi
    check "$manager: its X server and manager start" start_display "$manager" || continue
    rm -rf "$XDG_DATA_HOME/Brindo"
    xdotool mousemove 200 800
    start_brindo
    check "$manager: brindo starts" eventually 20 centred_at_top
    eventually 10 has_tour_card && eventually 5 card_at_rest && eventually 10 close_card
    for how in killed ended unmapped; do
        scene "$manager" "$how"
    done
    killed_mid_title "$manager"
    stop_brindo
done

log "passed: $passed, failed: $failed"
[ "$failed" -eq 0 ]
