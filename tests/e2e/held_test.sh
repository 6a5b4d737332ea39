#!/usr/bin/env bash
# What the screen shows while brindo's saves wait, on the real brindo: another
# program holds the database for 25 s, and the user, in a terminal that
# records every byte (an xterm, which takes only keys typed from a
# keyboard), adds three tasks a few tenths of a second apart. Each save waits
# 5 s on the lock with brindo's main thread, then fails, and the next one
# starts: whatever shows when a wait begins stands until it ends. Pictures of
# the screen 8 and 12 s after the first Control-T, while the second and then
# the third save waits, show the character whole with its words (not an
# empty black box with only its face), closed again with the field that left
# at its Return, and, under it, the words of the failure told last. Without a
# compositing manager and with xcompmgr.
# Usage: held_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

start_recording_terminal
check "the terminal is there and has the keyboard" eventually 10 focus_terminal

# xcompmgr has taken the screen: its window, named for it, is there.
composites() { xdotool search --name '^xcompmgr$' >/dev/null 2>&1; }
stored_nowhere() { [ "$(tasks_titled "$1")" = 0 ]; }

# Seconds since the epoch, to the millisecond.
clock() { date +%s.%N; }
# Sleeps until SECONDS seconds after the instant START.
sleep_until() { # sleep_until START SECONDS
    local left
    left="$(awk -v start="$1" -v after="$2" -v now="$(clock)" 'BEGIN { printf "%.3f", start + after - now }')"
    awk -v left="$left" 'BEGIN { exit !(left > 0) }' && sleep "$left"
    return 0
}

# Per cent of a picture's pixels darker than 20 %, and lighter than 35 %.
dark_share() { convert "$1" -colorspace gray -threshold 20% -negate -format '%[fx:round(100*mean)]' info:; }
light_count() { convert "$1" -colorspace gray -threshold 35% -format '%[fx:round(w*h*mean)]' info:; }
# How wide the lighter pixels spread.
light_spread() {
    local box
    box="$(convert "$1" -colorspace gray -threshold 35% -format '%@' info: 2>/dev/null)"
    echo "${box%%x*}"
}

# Takes a picture of the whole screen as $artefacts/NAME.png, and notes
# where the character's and the toast's windows are at that moment.
picture_now() { # picture_now NAME
    local id
    shot="$artefacts/$1.png"
    character_geometry=""
    toast_geometry=""
    id="$(character_window)" && eval "$(xdotool getwindowgeometry --shell "$id")" \
        && character_geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
    id="$(toast_window)" && [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id")" \
        && toast_geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
    import -window root "$shot" 2>/dev/null
}

# The character on that picture: its row alone (the field left with its
# Return, and its area with it), its window its dark shape all over but for
# the rounded corners and the words (not a smaller shape inside it, the
# desktop around), and its row says words: light pixels across the text
# wing, left of the face at the row's end, inside the shape's edges.
character_whole_with_words() { # character_whole_with_words NAME
    [ -n "$character_geometry" ] || return 1
    local part="$artefacts/$1-character.png" row="$artefacts/$1-row.png" width height dark light spread
    convert "$shot" -crop "$character_geometry" +repage "$part" || return 1
    width="${character_geometry%%x*}"
    height="${character_geometry#*x}"
    height="${height%%+*}"
    # The row is the top 24 of the window, and the face takes the last 40 of it.
    convert "$part" -crop "$((width - 52))x18+12+3" +repage "$row" || return 1
    dark="$(convert "$part" -fill black -draw "rectangle 12,3 $((width - 41)),20" miff:- | dark_share -)"
    light="$(light_count "$row")"
    spread="$(light_spread "$row")"
    log "$1: character ${character_geometry}, ${dark:-?} % dark but its words, ${light:-?} light pixels in its row across ${spread:-?}"
    [ "$height" -le 30 ] && [ "${dark:-0}" -ge 95 ] && [ "${light:-0}" -ge 30 ] && [ "${spread:-0}" -ge 40 ]
}

# The toast on that picture, as toast_reads has it: mostly its dark capsule,
# light words across most of its width, just below the character.
toast_words_under_it() { # toast_words_under_it NAME
    [ -n "$toast_geometry" ] && [ -n "$character_geometry" ] || return 1
    local part="$artefacts/$1-toast.png" width dark light spread character_bottom toast_top
    convert "$shot" -crop "$toast_geometry" +repage "$part" || return 1
    width="${toast_geometry%%x*}"
    character_bottom=$(( $(echo "$character_geometry" | cut -d+ -f3) + $(echo "$character_geometry" | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/') ))
    toast_top="$(echo "$toast_geometry" | cut -d+ -f3)"
    dark="$(dark_share "$part")"
    light="$(convert "$part" -colorspace gray -threshold 70% -format '%[fx:round(100*mean)]' info:)"
    spread="$(convert "$part" -colorspace gray -threshold 70% -format '%@' info: 2>/dev/null)"
    spread="${spread%%x*}"
    log "$1: toast ${toast_geometry}, ${dark:-?} % dark, ${light:-?} % light across ${spread:-?}"
    [ "$width" -ge 300 ] && [ "$toast_top" -ge "$character_bottom" ] && [ "$toast_top" -le $((character_bottom + 20)) ] \
        && [ "${dark:-0}" -ge 60 ] && [ "${light:-0}" -ge 2 ] && [ "${light:-0}" -le 35 ] \
        && [ "${spread:-0}" -ge $((width / 2)) ]
}

titles=("call the plumber" "water the plants" "buy some bread")

for desktop in plain composited; do
    compositor=""
    if [ "$desktop" = composited ]; then
        spawn xcompmgr
        compositor=$!
        check "$desktop: xcompmgr composites" eventually 10 composites || continue
    fi
    start_brindo_to_type_beside
    hold_file "$db"
    if check "$desktop: another program holds the database" holds; then
        let_go_in 25
        mark_terminal
        start="$(clock)"
        # Three adds 0.4 and 0.5 s apart: the second and third are typed
        # while the first one's save waits.
        spawn xdotool key ctrl+t sleep 0.4 type --args 1 --delay 20 "${titles[0]}" key Return \
            sleep 0.4 key ctrl+t type --args 1 --delay 20 "${titles[1]}" key Return \
            sleep 0.5 key ctrl+t type --args 1 --delay 20 "${titles[2]}" key Return
        typist=$!
        # The first save waits from its Return (under a second in) to about
        # 6 s; the second to about 11 s, the third to about 16 s.
        for at in 8 12; do
            sleep_until "$start" "$at"
            picture_now "held-$desktop-${at}s"
            check "$desktop, ${at} s: the database is still held" database_locked
            check "$desktop, ${at} s: the character shows whole, with its words" character_whole_with_words "held-$desktop-${at}s"
            check "$desktop, ${at} s: the failure's words show under it" toast_words_under_it "held-$desktop-${at}s"
        done
        end_processes "$typist"
        check "$desktop: the other program lets go after its 25 s" eventually 20 holder_gone
        end_hold
        for title in "${titles[@]}"; do
            check "$desktop: \"$title\", whose save failed, is not stored" stored_nowhere "$title"
        done
        check "$desktop: nothing reached the terminal" terminal_has ""
        check "$desktop: no key is left down" eventually 5 no_key_down
        shot "held-$desktop-after"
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
