#!/usr/bin/env bash
# Launches the real brindo where its data cannot be kept. Each launch must end
# on the storage alert, wholly on the screen, and exit with 1 once the alert is
# closed, never die of an uncaught error nor claim that another brindo runs;
# SIGTERM while the alert is up ends it at once. The full and read-only disks
# are small tmpfs mounts, tried only where this user may mount (root);
# elsewhere they are skipped. brindo runs as a user whom file modes bind: run
# as root, it is launched without root's power to pass them.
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
folder_notes_unchanged() { [ "$(cat "$data/Brindo/brindo.sqlite/notes.txt")" = "$(printf "$notes_text")" ]; }

# setpriv execs brindo, so the pid is brindo's.
as_a_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_a_user=(setpriv --bounding-set=-dac_override,-dac_read_search --)
fi

launch_log="$work/launch.log"
launch() {
    : >"$launch_log"
    spawn "${as_a_user[@]}" "$bin" >"$launch_log" 2>&1
    pid=$!
}

# A file SQLite made, of some hundreds of pages, every other one of them
# garbled after the first few: SQLite's check finds a hundred problems.
damaged_throughout() { # damaged_throughout FILE
    sqlite3 "$1" "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n \
        WHERE i < 3000) INSERT INTO filler SELECT printf('%0500d', i) FROM n;" || return 1
    local page_size pages page
    page_size="$(sqlite3 "$1" 'PRAGMA page_size;')"
    pages="$(sqlite3 "$1" 'PRAGMA page_count;')"
    for page in $(seq 6 2 $((pages - 1))); do
        head -c "$page_size" /dev/zero | tr '\0' '\245' |
            dd of="$1" bs="$page_size" seek="$page" count=1 conv=notrunc 2>/dev/null
    done
}

# The alert lies wholly on the screen, and its button with it.
alert_on_screen() {
    local alert width height X=-1 Y=-1 WIDTH=0 HEIGHT=0
    alert="$(alert_window)"
    [ -n "$alert" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$alert" 2>/dev/null)"
    read -r width height < <(screen_size)
    log "the alert: ${WIDTH}x${HEIGHT} at ${X},${Y} on ${width}x${height}"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$width" ] && [ $((Y + HEIGHT)) -le "$height" ]
}

# What the log says of each failure, where it is read here.
said_of() { # said_of CASE
    case "$1" in
    folder-is-a-file) echo "could not create the folder $data/Brindo: it is a file" ;;
    data-home-is-a-file) echo "could not create the folder $data: it is a file" ;;
    folder-is-a-dangling-link)
        echo "could not create the folder $data/Brindo: it is a broken link to $work/nowhere/at/all" ;;
    folder-may-not-be-entered) echo "could not take the lock in $data/Brindo: the folder cannot be read" ;;
    folder-may-not-be-written) echo "could not take the lock in $data/Brindo: the folder cannot be written" ;;
    lock-may-not-be-read)
        echo "could not take the lock in $data/Brindo: the file $data/Brindo/brindo.lock cannot be read" ;;
    folder-at-database) echo "Brindo/brindo.sqlite: it is a folder" ;;
    damaged-throughout) echo "more lines)" ;;
    esac
}

# A data folder whose modes refuse its user gets them back, so that it can go.
open_data_folder() { if [ -d "$data/Brindo" ]; then chmod 0755 "$data/Brindo"; fi; }
at_exit open_data_folder

# Each way the data cannot be kept, set up from a clean slate.
setup() { # setup NAME
    unmount_scratch
    open_data_folder
    rm -rf "$data"
    export XDG_DATA_HOME="$data"
    case "$1" in
    folder-is-a-file)
        mkdir -p "$data" && printf 'not a folder' >"$data/Brindo" ;;
    data-home-is-a-file)
        mkdir -p "$(dirname "$data")" && printf 'not a folder' >"$data" ;;
    folder-is-a-dangling-link)
        mkdir -p "$data" && ln -s "$work/nowhere/at/all" "$data/Brindo" ;;
    folder-may-not-be-entered)
        mkdir -p "$data/Brindo" && chmod 000 "$data/Brindo" ;;
    folder-may-not-be-written)
        mkdir -p "$data/Brindo" && chmod 0500 "$data/Brindo" ;;
    lock-may-not-be-read)
        leave_lock "$data/Brindo" && chmod 0200 "$data/Brindo/brindo.lock" ;;
    unreadable-database)
        mkdir -p "$data/Brindo" && printf 'this is not a database, just some text' >"$data/Brindo/brindo.sqlite" ;;
    folder-at-database)
        mkdir -p "$data/Brindo/brindo.sqlite" && printf "$notes_text" >"$data/Brindo/brindo.sqlite/notes.txt" ;;
    damaged-throughout)
        mkdir -p "$data/Brindo" && damaged_throughout "$data/Brindo/brindo.sqlite" ;;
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
for case in folder-is-a-file data-home-is-a-file folder-is-a-dangling-link folder-may-not-be-entered \
    folder-may-not-be-written lock-may-not-be-read unreadable-database folder-at-database damaged-throughout \
    lock-is-a-hard-link full-disk-before-first-launch lock-left-on-a-read-only-disk; do
    if ! setup "$case"; then
        log "skipped: $case (this user cannot mount a scratch file system)"
        continue
    fi
    launch
    check "$case: the storage alert shows" eventually 20 has_alert
    sleep 0.5
    shot "storage-$case"
    check "$case: the alert and its button are on the screen" alert_on_screen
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
    if [ "$case" = folder-at-database ]; then
        check "$case: the folder keeps what it holds" folder_notes_unchanged
    fi
    if [ ! -S /run/systemd/journal/socket ]; then
        check "$case: the failure is logged" grep -q "Could not open the task database: " "$launch_log"
        said="$(said_of "$case")"
        if [ -n "$said" ]; then
            check "$case: the log says \"$said\"" grep -qF -- "$said" "$launch_log"
        fi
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
