#!/usr/bin/env bash
# After the end-to-end tests: ends whatever still runs with a private HOME
# under WORK_ROOT (the folder the tests made their homes in), and fails if a
# brindo was among them. Each test ends what it started, so a brindo found
# here is one a test lost, whose global shortcut would otherwise take the next
# test's keys. Other brindos on this machine have other homes and are left alone.
# Usage: leftovers.sh WORK_ROOT
set -uo pipefail

root="$1"
[ -d "$root" ] || exit 0

# Processes whose HOME lies under the root, as "pid name".
left_running() {
    local f
    for f in $(grep -lzF "HOME=$root/" /proc/[0-9]*/environ 2>/dev/null); do
        # Looked at once more: it may have ended since (the grep above, for one).
        grep -qzF "HOME=$root/" "$f" 2>/dev/null || continue
        f="${f%/environ}"
        echo "${f#/proc/} $(cat "$f/comm" 2>/dev/null)"
    done
}

status=0
left="$(left_running)"
if [ -n "$left" ]; then
    while read -r pid name; do
        if [ "$name" = brindo ]; then
            echo "FAILED: brindo $pid is still running after the end-to-end tests ($(readlink "/proc/$pid/exe" 2>/dev/null))" >&2
            status=1
        else
            echo "ending $name $pid, left by the end-to-end tests" >&2
        fi
        kill -TERM "$pid" 2>/dev/null
    done <<<"$left"
    for _ in $(seq 50); do
        [ -z "$(left_running)" ] && break
        sleep 0.1
    done
    left_running | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
fi
[ "$status" -eq 0 ] && echo "nothing the end-to-end tests started is still running"
exit "$status"
