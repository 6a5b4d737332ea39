#!/usr/bin/env bash
# Launches the real brindo where its data cannot be kept. Each launch must end
# on the storage alert and exit with 1 once the alert is closed, never die of
# an uncaught error nor claim that another brindo runs; SIGTERM while the alert
# is up ends it at once. The full and read-only disks are small tmpfs mounts,
# tried only where this user may mount (root); elsewhere they are skipped.
# Usage: storage_test.sh BRINDO_BINARY [ARTEFACT_DIR]
set -uo pipefail

bin="$1"
artefacts="${2:-$(mktemp -d)}"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

data="$XDG_DATA_HOME"
scratch="$work/scratch"
mounted=""

unmount_scratch() {
    if [ -n "$mounted" ]; then
        umount -l "$scratch" 2>/dev/null
        mounted=""
    fi
}
at_exit unmount_scratch

# A fresh tmpfs of 64 KiB for the data; false where mounting is refused.
mount_scratch() {
    unmount_scratch
    mkdir -p "$scratch"
    mount -t tmpfs -o size=64k,mode=0755 tmpfs "$scratch" 2>/dev/null || return 1
    mounted=1
}

fill_scratch() {
    dd if=/dev/zero of="$scratch/.filler" bs=4k 2>/dev/null
    dd if=/dev/zero of="$scratch/.filler" bs=1 oflag=append conv=notrunc 2>/dev/null
    true
}

# What a brindo that is gone leaves behind: a lock naming a process that no
# longer runs.
leave_lock() { mkdir -p "$1" && printf '2147483646\nbrindo\n\n' >"$1/brindo.lock"; }

gone() { ! runs "$pid"; }
# The exit status of the brindo that has ended, in `status`.
status=""
collect_status() { wait "$pid" 2>/dev/null; status=$?; }

# The user's own file, which a hard link at the lock names a second time.
notes="$work/notes.txt"
notes_text='call the bank\nbuy milk\n'
notes_unchanged() { [ "$(cat "$notes")" = "$(printf "$notes_text")" ]; }

launch_log="$work/launch.log"
launch() {
    : >"$launch_log"
    spawn "$bin" >"$launch_log" 2>&1
    pid=$!
}

# Each way the data cannot be kept, set up from a clean slate.
setup() { # setup NAME
    unmount_scratch
    rm -rf "$data"
    export XDG_DATA_HOME="$data"
    case "$1" in
    folder-is-a-file)
        mkdir -p "$data" && printf 'not a folder' >"$data/Brindo" ;;
    data-home-is-a-file)
        mkdir -p "$(dirname "$data")" && printf 'not a folder' >"$data" ;;
    folder-is-a-dangling-link)
        mkdir -p "$data" && ln -s "$work/nowhere/at/all" "$data/Brindo" ;;
    unreadable-database)
        mkdir -p "$data/Brindo" && printf 'this is not a database, just some text' >"$data/Brindo/brindo.sqlite" ;;
    lock-is-a-hard-link)
        mkdir -p "$data/Brindo" && printf "$notes_text" >"$notes" && ln "$notes" "$data/Brindo/brindo.lock" ;;
    full-disk-before-first-launch)
        mount_scratch || return 1
        export XDG_DATA_HOME="$scratch"
        fill_scratch ;;
    lock-left-on-a-read-only-disk)
        mount_scratch || return 1
        export XDG_DATA_HOME="$scratch"
        leave_lock "$scratch/Brindo"
        mount -o remount,ro "$scratch" || return 1 ;;
    esac
}

xdotool mousemove 200 800

# 1. Closing the alert ends the launch with 1.
for case in folder-is-a-file data-home-is-a-file folder-is-a-dangling-link unreadable-database \
    lock-is-a-hard-link full-disk-before-first-launch lock-left-on-a-read-only-disk; do
    if ! setup "$case"; then
        log "skipped: $case (this user cannot mount a scratch file system)"
        continue
    fi
    launch
    check "$case: the storage alert shows" eventually 20 has_alert
    sleep 0.5
    shot "storage-$case"
    close_alert
    if check "$case: brindo ends once the alert is closed" eventually 10 gone; then
        collect_status
        check "$case: it ends with 1" test "$status" -eq 1
    fi
    stop_brindo
    check "$case: nothing is left uncaught" bash -c "! grep -q 'terminate called' '$launch_log'"
    check "$case: it does not say another brindo runs" bash -c "! grep -q 'already running' '$launch_log'"
    if [ "$case" = lock-is-a-hard-link ]; then
        check "$case: the file it names keeps its text" notes_unchanged
    fi
    if [ ! -S /run/systemd/journal/socket ]; then
        check "$case: the failure is logged" grep -q "Could not open the task database: " "$launch_log"
    fi
    cp "$launch_log" "$artefacts/storage-$case.log"
done

# 2. SIGTERM (a logout) while the alert is up ends brindo at once.
for case in folder-is-a-file unreadable-database; do
    setup "$case"
    launch
    check "$case, SIGTERM: the storage alert shows" eventually 20 has_alert
    kill -TERM "$pid"
    if check "$case, SIGTERM: brindo ends at once" eventually 3 gone; then
        collect_status
        check "$case, SIGTERM: it ends with 1, not by the signal" test "$status" -eq 1
    fi
    stop_brindo
done

# 3. Another program holds the database in a transaction of its own, as an
# editor's BEGIN EXCLUSIVE does, which keeps even readers out. A launch waits
# it out; held past the wait, the launch ends on the alert, which says another
# program is using the task list. Each launch comes only once the hold is
# proven: the holder has said so and a reader that does not wait is refused.
hold_database() {
    setup database-held
    hold_file "$data/Brindo/brindo.sqlite" 'CREATE TABLE IF NOT EXISTS editor_marker (x);'
}
brindo_runs() { runs "$pid"; }
# brindo must not keep the holder's input open.
launch_apart() {
    : >"$launch_log"
    spawn "$bin" >"$launch_log" 2>&1 7>&-
    pid=$!
}

hold_database
if check "database held: the holder has it" holds; then
    launch_apart
    let_go_in 1.5
    check "database held for 1.5 s: the character shows once it is let go" eventually 20 centred_at_top
    check "database held for 1.5 s: brindo runs" brindo_runs
    shot "storage-database-held-briefly"
    kill -TERM "$pid" 2>/dev/null
    check "database held for 1.5 s: brindo ends on SIGTERM" eventually 5 gone
    stop_brindo
fi
end_hold

hold_database
if check "database held on: the holder has it" holds; then
    launch_apart
    check "database held on: the storage alert shows" eventually 20 has_alert
    sleep 0.5
    shot "storage-database-held-on"
    if [ ! -S /run/systemd/journal/socket ]; then
        check "database held on: the log says another program is using the task list" \
            grep -q "another program is using the task list" "$launch_log"
    fi
    close_alert
    check "database held on: brindo ends once the alert is closed" eventually 10 gone
    stop_brindo
    cp "$launch_log" "$artefacts/storage-database-held-on.log"
fi
end_hold

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
