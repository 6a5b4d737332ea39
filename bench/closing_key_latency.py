#!/usr/bin/env python3
"""Closing key to first byte in the terminal.

Adds tasks with brindo's add shortcut as a user does beside a terminal:
Control-T, a short title, Return, and at once one letter. Measures the time
from the Return's press to that letter's byte arriving in the terminal, and
prints the median, the 90th percentile and the worst, with the adds whose
letter never came or came more than once.

The title is typed once the field has the X focus, as a user who sees it
does; the Return's press gives the focus back to the terminal, and brindo's
giving it back by itself is checked after each add.

The keys go through XTEST from this process, so the Return's press is stamped
here, on CLOCK_MONOTONIC; the terminal (an xterm, which takes only keys typed
from a keyboard) runs this same script as its reader, which stamps each byte
on the same clock as it reads it.

Runs on a private Xvfb with openbox unless --use-display is given (a display
with a window manager and no other brindo, whose Control-T would be taken),
with a private HOME, and ends every process it started, however it ends.
Figures move with the machine's load: the load average is printed with them.

Usage: closing_key_latency.py --bin PATH/TO/brindo [--adds 100]
           [--lock-seconds S] [--use-display] [--csv FILE]
"""

import argparse
import ctypes
import math
import os
import re
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

TERMINAL_TITLE = "brindo-bench-terminal"
# Titles spell their number in a..j, after "task": none of these letters is
# ever typed after a Return, so a title that leaks into the terminal shows up
# as a stray byte rather than as somebody's letter.
TITLE_DIGITS = "abcdefghij"
# The letters typed after the Return, one per add in turn; a late or second
# copy is told apart from the next adds' letters for 13 adds.
AFTER_LETTERS = "lmnopqruvwxyz"


def log(message):
    print(message, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- the reader

def read_terminal(path):
    """The terminal's child: raw, no echo; each byte with its arrival time."""
    tty.setraw(0)
    out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    # Only now: going raw drops whatever was typed before.
    open(path + ".ready", "w").close()
    while True:
        try:
            data = os.read(0, 4096)
        except OSError:
            break
        now = time.monotonic_ns()
        if not data:
            break
        os.write(out, b"".join(b"%d %d\n" % (now, byte) for byte in data))


# ------------------------------------------------------------ X through ctypes

class Keyboard:
    """Key presses through XTEST on a connection of our own."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display %s" % os.environ.get("DISPLAY"))
        numbers = [ctypes.c_int() for _ in range(4)]
        if not self.xtst.XTestQueryExtension(self.display, *[ctypes.byref(n) for n in numbers]):
            raise RuntimeError("the X server has no XTEST")
        self.codes = {}

    def code(self, name):
        if name not in self.codes:
            keysym = self.x11.XStringToKeysym(name.encode())
            code = self.x11.XKeysymToKeycode(self.display, keysym) if keysym else 0
            if not code:
                raise RuntimeError("no key for %r" % name)
            self.codes[name] = code
        return self.codes[name]

    def send(self, name, press):
        self.xtst.XTestFakeKeyEvent(self.display, self.code(name), 1 if press else 0, 0)

    def flush(self):
        self.x11.XFlush(self.display)

    def sync(self):
        self.x11.XSync(self.display, 0)

    def tap(self, name, pause=0.01):
        self.send(name, True)
        self.sync()
        time.sleep(pause)
        self.send(name, False)
        self.sync()
        time.sleep(pause)

    def press_stamped(self, name):
        """Sends the press alone and answers when it left for the server."""
        self.send(name, True)
        # Stamped before the flush: the write itself counts against brindo.
        stamp = time.monotonic_ns()
        self.flush()
        return stamp

    def type_text(self, text):
        for char in text:
            self.tap("space" if char == " " else char)

    def ctrl_t(self):
        self.send("Control_L", True)
        self.sync()
        time.sleep(0.01)
        self.tap("t")
        self.send("Control_L", False)
        self.sync()

    def keys_down(self):
        keymap = ctypes.create_string_buffer(32)
        self.x11.XQueryKeymap(self.display, keymap)
        return any(keymap.raw)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


# -------------------------------------------------------------- processes

def die_with_parent():
    # A safety net for a SIGKILLed run: the kernel ends what it started.
    libc = ctypes.CDLL(None)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Processes:
    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, start_new_session=True, preexec_fn=die_with_parent, **kwargs)
        self.started.append(process)
        return process

    @staticmethod
    def end(process, grace=10.0):
        """SIGTERM, then SIGKILL after the grace time; reaped either way."""
        if process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def end_all(self):
        # Last started first: brindo and the terminal before their display.
        for process in reversed(self.started):
            try:
                self.end(process)
            except OSError:
                pass
        self.started = []


def running_with_home(home):
    """Processes whose HOME is ours, as (pid, name)."""
    found = []
    needle = ("HOME=" + home).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if needle not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/comm" % entry) as f:
                found.append((int(entry), f.read().strip()))
        except OSError:
            pass
    return found


def run(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return ""


def eventually(seconds, condition, pause=0.02):
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(pause)


# ------------------------------------------------------- windows and focus

def window_ids(*args):
    return [int(w) for w in run(["xdotool", "search"] + list(args)).split() if w.isdigit()]


def geometry(window):
    values = dict(re.findall(r"^(\w+)=(-?\d+)$", run(["xdotool", "getwindowgeometry", "--shell", str(window)]), re.M))
    return {k: int(v) for k, v in values.items()}


def character_shows():
    # brindo's visible window at the top edge, 20 to 60 high.
    for window in window_ids("--onlyvisible", "--class", "brindo"):
        g = geometry(window)
        if g.get("Y") == 0 and 20 <= g.get("HEIGHT", 0) <= 60:
            return True
    return False


def focused_window():
    text = run(["xdotool", "getwindowfocus"]).strip()
    return int(text) if text.isdigit() else None


def field_windows():
    return window_ids("--onlyvisible", "--name", "^brindo add a task$")


def field_open():
    return bool(field_windows())


def field_focused():
    # The field takes the X focus once it shows; keys typed from then on reach
    # it through the focus, and its closing key gives the focus back.
    window = focused_window()
    return window is not None and window in field_windows()


def terminal_window():
    ids = window_ids("--onlyvisible", "--name", "^%s$" % TERMINAL_TITLE)
    return ids[0] if ids else None


class Terminal:
    """The recording terminal and what it has been given."""

    def __init__(self, processes, work):
        self.record = os.path.join(work, "terminal.bytes")
        open(self.record, "wb").close()
        self.offset = 0
        self.bytes = []  # (monotonic ns, byte), in arrival order
        processes.start(["xterm", "-title", TERMINAL_TITLE, "-geometry", "80x10+300+500",
                         "-e", sys.executable, os.path.abspath(__file__), "--terminal-reader", self.record])
        if not eventually(15, lambda: terminal_window() is not None and os.path.exists(self.record + ".ready"), 0.1):
            raise RuntimeError("the recording terminal did not show")
        self.window = terminal_window()

    def read(self):
        with open(self.record, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        whole = data.rfind(b"\n") + 1
        self.offset += whole
        for line in data[:whole].splitlines():
            stamp, byte = line.split()
            self.bytes.append((int(stamp), int(byte)))
        return len(self.bytes)

    def first(self, byte, since_ns):
        self.read()
        for stamp, got in self.bytes:
            if got == byte and stamp >= since_ns:
                return stamp
        return None

    def focused(self):
        return focused_window() == self.window

    def focus(self):
        if self.focused():
            return True
        run(["timeout", "5", "xdotool", "windowactivate", "--sync", str(self.window)])
        return eventually(2, self.focused)


# ------------------------------------------------------ the database holder

class Holder:
    """Another program holding the database, as an editor's BEGIN EXCLUSIVE
    does: it waits out any reader of the moment, and says "held" only once
    the lock is its own."""

    def __init__(self, processes, db):
        self.process = processes.start(["sqlite3", "-batch", "-bail", "-cmd", ".timeout 10000", db],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
        self.process.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().strip()
        if line != "held":
            raise RuntimeError("the holder could not take the database: %s" % line)
        self.timer = None

    def let_go_at(self, monotonic_seconds):
        self.timer = threading.Timer(max(0.0, monotonic_seconds - time.monotonic()), self.let_go)
        self.timer.daemon = True
        self.timer.start()

    def let_go(self):
        try:
            self.process.stdin.write("COMMIT;\n")
            self.process.stdin.close()
        except (OSError, ValueError):
            pass

    def end(self):
        if self.timer:
            self.timer.join()
        self.let_go()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            Processes.end(self.process)


def stored_count(db, title):
    try:
        connection = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=2)
        try:
            return connection.execute("SELECT count(*) FROM tasks WHERE title = ?", (title,)).fetchone()[0]
        finally:
            connection.close()
    except sqlite3.Error:
        return -1


def tour_seen(db):
    try:
        connection = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=2)
        try:
            row = connection.execute("SELECT value FROM settings WHERE key = 'tour.seen'").fetchone()
            return row is not None and row[0] == "yes"
        finally:
            connection.close()
    except sqlite3.Error:
        return False


# ------------------------------------------------------------- the bench

def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def percentile(sorted_values, fraction):
    # Nearest rank.
    return sorted_values[max(0, math.ceil(fraction * len(sorted_values)) - 1)]


def close_tour(db):
    """The first launch's tour would take the first add for itself: its
    close cross is clicked once the card has come to rest."""
    def card():
        ids = window_ids("--onlyvisible", "--name", "^brindo tour$")
        return ids[0] if ids else None

    if not eventually(10, lambda: card() is not None, 0.1):
        return tour_seen(db)

    def at_rest():
        first = geometry(card() or 0)
        time.sleep(0.3)
        return first and first == geometry(card() or 0)

    eventually(5, at_rest, 0.05)
    for _ in range(5):
        window = card()
        if window:
            run(["xdotool", "mousemove", "--window", str(window), "370", "78", "click", "1"])
        run(["xdotool", "mousemove", "200", "800"])
        if eventually(3, lambda: tour_seen(db), 0.1):
            return True
    return False


def baseline(keyboard, terminal, count):
    """The terminal alone: a letter's press to its byte, brindo not asked."""
    latencies = []
    for i in range(count):
        letter = AFTER_LETTERS[i % len(AFTER_LETTERS)]
        mark = time.monotonic_ns()
        sent = keyboard.press_stamped(letter)
        keyboard.send(letter, False)
        keyboard.flush()
        if eventually(2, lambda: terminal.first(ord(letter), mark) is not None, 0.005):
            latencies.append((terminal.first(ord(letter), mark) - sent) / 1e6)
        time.sleep(0.05)
    return latencies


def title_for(index):
    return "task " + "".join(TITLE_DIGITS[int(d)] for d in str(index))


def one_add(args, keyboard, terminal, processes, db, index):
    """One add; answers the Return's press time in ns, or None when the
    add could not be typed (no field opened for it)."""
    title = title_for(index)
    letter = AFTER_LETTERS[index % len(AFTER_LETTERS)]
    holder = Holder(processes, db) if args.lock_seconds > 0 else None
    try:
        keyboard.ctrl_t()
        # Typed once the field has the focus, as a user who sees it: the
        # Return then meets the grab that gives the focus back at its press.
        if not eventually(5, field_focused):
            log("add %d: %s" % (index, "the field showed without the focus" if field_open() else "no field opened"))
            keyboard.tap("Escape")
            return None, title, letter, holder
        keyboard.type_text(title)
        sent = keyboard.press_stamped("Return")
        keyboard.send("Return", False)
        if args.gap_ms:
            keyboard.flush()
            time.sleep(args.gap_ms / 1000)
        keyboard.send(letter, True)
        keyboard.send(letter, False)
        keyboard.flush()
        if holder:
            holder.let_go_at(sent / 1e9 + args.lock_seconds)
        return sent, title, letter, holder
    except BaseException:
        if holder:
            holder.end()
        raise


def settle(args, keyboard, terminal, processes, db, index, title, holder):
    """Between adds: the lock gone, the task stored (or its kept text let
    go), the terminal in front with no key down, and a moment's rest.
    Answers whether brindo gave the terminal its focus back by itself."""
    given_back = eventually(2, terminal.focused)
    if not given_back:
        log("add %d: the terminal did not get the focus back after the Return" % index)
    if holder:
        holder.end()
    if not eventually(1.5, lambda: stored_count(db, title) >= 1, 0.1):
        # Its save failed on the lock: the text is kept and would come back
        # at the next Control-T. Escape at that field lets it go.
        eventually(5, lambda: not field_open())
        keyboard.ctrl_t()
        if eventually(5, field_focused):
            time.sleep(0.6)
            keyboard.tap("Escape")
        else:
            log("add %d: the field with the kept text did not get the focus" % index)
            keyboard.tap("Escape")
    eventually(5, lambda: not field_open())
    if not eventually(2, terminal.focused):
        log("add %d: the terminal did not get the focus back after the field closed" % index)
        if not terminal.focus():
            log("the terminal did not get the keyboard back")
    eventually(5, lambda: not keyboard.keys_down())
    time.sleep(args.settle)
    return given_back


def summarise(label, latencies, width=0):
    values = sorted(latencies)
    if not values:
        return "%s: no figures" % label
    return "%s: median %.1f ms   p90 %.1f ms   worst %.1f ms" % (
        label.ljust(width), statistics.median(values), percentile(values, 0.9), values[-1])


def bench(args, work):
    processes = Processes()
    keyboard = None
    home = os.path.join(work, "home")
    brindo = None
    status = 0
    try:
        env = os.environ
        env["HOME"] = home
        env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
        env["XDG_RUNTIME_DIR"] = os.path.join(work, "run")
        os.makedirs(home)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        env.pop("QT_QPA_PLATFORM", None)
        # No session bus: brindo's tray and services stay in this X session.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("SESSION_MANAGER", None)
        db = os.path.join(env["XDG_DATA_HOME"], "Brindo", "brindo.sqlite")

        if not args.use_display:
            read_end, write_end = os.pipe()
            processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                             "-s", "0", "-nolisten", "tcp"], pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as f:
                number = f.readline().strip()
            if not number.isdigit():
                raise RuntimeError("Xvfb did not start")
            env["DISPLAY"] = ":" + number
            processes.start(["openbox", "--sm-disable"])
            if not eventually(10, lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 0.1):
                raise RuntimeError("openbox did not start")
        elif not env.get("DISPLAY"):
            raise RuntimeError("--use-display needs DISPLAY")

        load_before = load_average()
        keyboard = Keyboard()
        run(["xdotool", "mousemove", "200", "800"])
        terminal = Terminal(processes, work)
        if not terminal.focus():
            raise RuntimeError("the terminal did not get the keyboard")
        alone = baseline(keyboard, terminal, args.baseline_keys)

        brindo_log = open(os.path.join(work, "brindo.log"), "wb")
        started_at = time.monotonic()
        brindo = processes.start([args.bin], stdout=brindo_log, stderr=subprocess.STDOUT)
        if not eventually(30, character_shows, 0.1):
            raise RuntimeError("brindo's character did not show")
        log("brindo shows after %.1f s" % (time.monotonic() - started_at))
        if not close_tour(db):
            raise RuntimeError("the tour card did not close")
        if not terminal.focus():
            raise RuntimeError("the terminal did not get the keyboard back after the start")
        time.sleep(1)

        # What came before (the terminal alone) is nobody's.
        time.sleep(0.5)
        first_byte = terminal.read()
        adds = []  # (index, Return press ns, letter), for each add typed
        untyped = 0
        not_given_back = 0
        for index in range(1, args.adds + 1):
            if brindo.poll() is not None:
                raise RuntimeError("brindo ended during the run (status %s)" % brindo.returncode)
            eventually(5, lambda: not field_open())
            terminal.focus()
            sent, title, letter, holder = one_add(args, keyboard, terminal, processes, db, index)
            if sent is None:
                untyped += 1
            else:
                adds.append((index, sent, letter))
                eventually(args.wait_seconds, lambda: terminal.first(ord(letter), sent) is not None, 0.005)
            if not settle(args, keyboard, terminal, processes, db, index, title, holder) and sent is not None:
                not_given_back += 1
            if index % 10 == 0:
                log("%d adds" % index)
        # A late or second copy still has time to come.
        time.sleep(args.wait_seconds)
        terminal.read()

        # Each byte goes to the latest add before it that typed it; a byte
        # no add typed is stray.
        copies = {index: [] for index, _, _ in adds}
        stray = 0
        for stamp, byte in terminal.bytes[first_byte:]:
            owner = None
            for index, sent, letter in adds:
                if sent > stamp:
                    break
                if ord(letter) == byte:
                    owner = index
            if owner is None:
                stray += 1
            else:
                copies[owner].append(stamp)
        latencies = []
        never = twice = 0
        rows = []
        for index, sent, letter in adds:
            got = copies[index]
            if not got:
                never += 1
            else:
                latencies.append((got[0] - sent) / 1e6)
                if len(got) > 1:
                    twice += 1
            rows.append((index, "%.3f" % ((got[0] - sent) / 1e6) if got else "", len(got)))
        stored = sum(1 for index, _, _ in adds if stored_count(db, title_for(index)) >= 1)

        condition = "no lock" if args.lock_seconds <= 0 else \
            "another program holds the database %g s from before each Control-T" % args.lock_seconds
        print("closing key to first byte in the terminal: %d adds, %s" % (args.adds, condition))
        print("  " + summarise("Return press -> letter", latencies))
        print("  byte never came: %d   came twice or more: %d   stray bytes: %d   adds not typed: %d   "
              "tasks stored: %d of %d   focus not given back: %d" %
              (never, twice, stray, untyped, stored, len(adds), not_given_back))
        print("  " + summarise("terminal alone (%d keys)" % len(alone), alone))
        print("  load average %s at the start, %s at the end" % (load_before, load_average()))
        sys.stdout.flush()
        if args.csv:
            with open(args.csv, "w") as f:
                f.write("add,latency_ms,copies\n")
                for row in rows:
                    f.write("%s,%s,%s\n" % row)
    finally:
        if keyboard:
            keyboard.close()
        if brindo is not None:
            Processes.end(brindo)
            if brindo.returncode not in (0, -signal.SIGTERM):
                log("brindo ended with status %s; the end of its log:" % brindo.returncode)
                with open(os.path.join(work, "brindo.log"), errors="replace") as f:
                    log("".join(f.readlines()[-20:]))
        processes.end_all()
        # With no session bus address, brindo's D-Bus library autolaunches a
        # bus for the run's display (dbus-launch), which outlives brindo: it
        # goes now, with anything else of ours. Only a brindo left is a fault.
        for pid, name in running_with_home(home):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
            if name == "brindo":
                log("brindo %d was still running after the run; ended it" % pid)
                status = 1
            elif name in ("dbus-launch", "dbus-daemon"):
                log("ended the session bus autolaunched for the run's display (%s %d)" % (name, pid))
            else:
                log("ended %s %d, still running after the run" % (name, pid))
    return status


def main():
    parser = argparse.ArgumentParser(description="Return press to the next letter's byte in a terminal, over brindo adds.")
    parser.add_argument("--terminal-reader", metavar="FILE", help=argparse.SUPPRESS)
    parser.add_argument("--bin", help="the brindo program (a Release build for figures worth quoting)")
    parser.add_argument("--adds", type=int, default=100, help="adds to measure (100)")
    parser.add_argument("--lock-seconds", type=float, default=0,
                        help="another program takes the database before each Control-T and lets go this long "
                             "after the Return (0: no lock); past 5 s the save fails and its kept text is let go")
    parser.add_argument("--gap-ms", type=float, default=0,
                        help="pause between the Return's release and the letter (0: at once)")
    parser.add_argument("--wait-seconds", type=float, default=5, help="how long a letter is waited for (5)")
    parser.add_argument("--settle", type=float, default=0.5, help="rest between adds, in seconds (0.5)")
    parser.add_argument("--baseline-keys", type=int, default=20,
                        help="letters typed into the terminal alone first, for the floor (20)")
    parser.add_argument("--use-display", action="store_true",
                        help="run on $DISPLAY rather than a private Xvfb with openbox")
    parser.add_argument("--csv", help="write each add's latency to this file")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (brindo's log, the bytes)")
    args = parser.parse_args()

    if args.terminal_reader:
        read_terminal(args.terminal_reader)
        return 0
    if not args.bin:
        parser.error("--bin is needed")
    args.bin = os.path.abspath(args.bin)
    if not os.access(args.bin, os.X_OK):
        parser.error("%s is not a program" % args.bin)
    for tool in ("xterm", "xdotool", "xprop", "sqlite3") + (() if args.use_display else ("Xvfb", "openbox")):
        if not shutil.which(tool):
            parser.error("%s is needed" % tool)

    # Stopped, it still ends what it started.
    def stop(signum, _frame):
        log("closing_key_latency: stopped by signal %d; ending what it started" % signum)
        raise SystemExit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(signum, stop)

    work = tempfile.mkdtemp(prefix="closing-key.")
    try:
        return bench(args, work)
    except RuntimeError as error:
        log("closing_key_latency: %s" % error)
        return 1
    finally:
        if args.keep:
            log("work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
