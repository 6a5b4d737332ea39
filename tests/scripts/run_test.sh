#!/usr/bin/env bash
# scripts/run without a display it can use: it says so and ends with 1
# before it builds anything. A cmake of our own stands first on the PATH and
# notes any call, so no build can start here whatever happens.
#
#   run_test.sh <brindo's sources>
set -uo pipefail

root="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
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

failed=0
check_run() { # check_run NAME EXPECTED-TEXT [DISPLAY]
    local name="$1" expected="$2"
    rm -f "$work/cmake-called"
    local status=0
    if [ $# -ge 3 ]; then
        DISPLAY="$3" PATH="$work/bin:$PATH" BRINDO_RUN_BUILD_DIR="$work/build" \
            timeout 120 "$root/scripts/run" >"$work/out" 2>"$work/err" || status=$?
    else
        env -u DISPLAY PATH="$work/bin:$PATH" BRINDO_RUN_BUILD_DIR="$work/build" \
            timeout 120 "$root/scripts/run" >"$work/out" 2>"$work/err" || status=$?
    fi
    local problems=()
    [ "$status" -eq 1 ] || problems+=("it ended with $status, not 1")
    grep -qF -- "$expected" "$work/err" || problems+=("it did not say: $expected")
    [ ! -e "$work/cmake-called" ] || problems+=("it started to build")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: $name" >&2
    else
        failed=$((failed + 1))
        echo "FAILED: $name: ${problems[*]}" >&2
        cat "$work/err" >&2
    fi
}

check_run "no DISPLAY" "brindo needs an X11 session: DISPLAY is not set"
check_run "an empty DISPLAY" "brindo needs an X11 session: DISPLAY is not set" ""
check_run "a DISPLAY no server serves" \
    "brindo cannot reach the X display \"$unused\" given in DISPLAY: no X server answers there" "$unused"

[ "$failed" -eq 0 ]
