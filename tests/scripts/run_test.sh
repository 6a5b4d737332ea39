#!/usr/bin/env bash
# scripts/run without a display it can use: it says why and ends with 1
# before it builds anything, in brindo's own words. A cmake of our own stands
# first on the PATH and notes any call, so no build can start here whatever
# happens. Given brindo itself, each case runs it too: it must say the same.
#
#   run_test.sh <brindo's sources> [brindo]
set -uo pipefail

root="$1"
brindo="${2:-}"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$work/bin" "$work/home"
cat >"$work/bin/cmake" <<FAKE
#!/bin/sh
echo called >>"$work/cmake-called"
exit 1
FAKE
chmod +x "$work/bin/cmake"

if ! command -v xdpyinfo >/dev/null 2>&1; then
    echo "xdpyinfo is not installed: scripts/run installs it (x11-utils)" >&2
    exit 1
fi

# A display number no X server of this machine serves.
unused=""
for number in $(seq 400 999); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ] \
        && ! grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null; then
        unused=":$number"
        break
    fi
done
[ -n "$unused" ] || { echo "every display number is taken" >&2; exit 1; }

# An X server of our own with one screen, for a screen it lacks; it says its
# display number once it is ready. No client stays on it, so without -noreset
# it would reset as each check's client leaves, and a check's next connection,
# coming in the middle of that on a busy machine, could find no server.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
served=":$(head -n1 "$work/display")"

failed=0
# Runs the command with DISPLAY as given (unset without a third argument),
# its errors in $work/err; sets `status`.
run_with_display() { # run_with_display OUT [DISPLAY] -- COMMAND...
    local out="$1"; shift
    local display=() unset=(-u DISPLAY)
    if [ "$1" != -- ]; then
        display=("DISPLAY=$1")
        unset=()
        shift
    fi
    shift
    status=0
    env "${unset[@]}" -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "${display[@]}" HOME="$work/home" \
        XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config" PATH="$work/bin:$PATH" \
        BRINDO_RUN_BUILD_DIR="$work/build" ASAN_OPTIONS="detect_leaks=0" \
        timeout 120 "$@" >"$work/out" 2>"$out" || status=$?
}
check_run() { # check_run NAME EXPECTED-LINE [DISPLAY]
    local name="$1" expected="$2"; shift 2
    local problems=()
    rm -f "$work/cmake-called"
    run_with_display "$work/err" "$@" -- "$root/scripts/run"
    [ "$status" -eq 1 ] || problems+=("it ended with $status, not 1")
    grep -qxF -- "$expected" "$work/err" || problems+=("it did not say: $expected")
    [ ! -e "$work/cmake-called" ] || problems+=("it started to build")
    if [ -n "$brindo" ]; then
        run_with_display "$work/brindo-err" "$@" -- "$brindo"
        [ "$status" -eq 1 ] || problems+=("brindo ended with $status, not 1")
        grep -qxF -- "$expected" "$work/brindo-err" || problems+=("brindo did not say the same")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $name" >&2
    else
        failed=$((failed + 1))
        echo "FAILED: $name: ${problems[*]}" >&2
        cat "$work/err" >&2
        [ -z "$brindo" ] || sed 's/^/brindo: /' "$work/brindo-err" >&2
    fi
}

unset_display="brindo needs an X11 session: DISPLAY is not set (on Wayland, brindo runs through XWayland)."
cannot_reach() { # cannot_reach DISPLAY REASON
    echo "brindo cannot reach the X display \"$1\" given in DISPLAY: $2."
}
check_run "no DISPLAY" "$unset_display"
check_run "an empty DISPLAY" "$unset_display" ""
check_run "a DISPLAY no server serves" \
    "$(cannot_reach "$unused" "no X server answers there, or it does not let this user in")" "$unused"
check_run "a screen the server lacks" \
    "$(cannot_reach "$served.5" "that X server has no such screen")" "$served.5"
for malformed in foo "$served.x" "/tmp/.X11-unix/X${served#:}"; do
    check_run "a name that is not a display's: $malformed" \
        "$(cannot_reach "$malformed" "that is not the name of a display, such as :0")" "$malformed"
done

[ "$failed" -eq 0 ]
