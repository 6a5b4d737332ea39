#!/usr/bin/env python3
"""Seeded random scenarios of adds on the real brindo, under X.

Each scenario is drawn from its seed alone: a burst of one to six adds
(Control-T, a title typed at once, now and then with a Control-T inside it or
a reminder time already past today, closed by Return, keypad Enter or Escape,
tapped or held), the user typing on between them into the window they are in,
now and then a click on the recording terminal or on a second recording
window, and one storage condition for the burst: none, another program holding
the database for a while (shorter or longer than brindo's 5 s wait), or a
data folder brindo may not write. A plain scenario has no storage condition,
closing keys held 1-2 s and its adds 1-5 s apart. Both windows are xterms that
record every byte they are given, sent events included, so that a title sent
to the wrong window shows there too.

Now and then a title is not closed but left once the field shows: by a click
on the other recording window (or on the one the user was in), by Alt-Tab
(openbox's own key; whichever window openbox switches to), or by Control-comma,
which opens brindo's settings window, where a few letters are typed before it
is closed with Escape or Alt-F4. What is typed on after goes to the window
that has the keyboard then. Some scenarios run with a keyboard layout that has
dead keys (French, or US international), their titles holding letters typed as
a dead key and a letter; the layout goes back to plain US at the end of the
scenario, whatever happened. Some others give brindo IBus with the m17n
latn-post method (on a session bus and IBus daemon of the scenario's own), their
titles holding letters typed as a letter and a mark after it (e then ' is é),
each title's last letter still uncommitted at its closing key; the checker waits
for the field to show before that key, since a title closed before it shows
meets no input method. Now and then a title's first key comes 0-0.4 s after
Control-T, about when the field shows, or a kept text would be shown (a dead
key or a latn-post letter first, now and then).

Now and then the window the user is typing in goes while a title is typed into
the open field: the terminal, or a third recording window the user opened just
before that add, is killed, has its command end, or is unmapped. The user types
the rest of the title, its closing key and on: the title is stored whole, and
what is typed after the closing key goes to the window openbox chose, read from
the focus once those keys are typed, which must be a recording window.

Once brindo has settled and every kept text has been taken back (Control-T, a
look, Return), what a user may expect is checked:

1. each window holds exactly the keys typed on into it, in order, once, and
   each key was there at once, not a while after it was typed;
2. the add field closed, and the keyboard is with the window the user was
   last in (the terminal, the window clicked last, or the one the keyboard
   went to after Alt-Tab, the settings window or the window that went);
3. each title closed with Return or keypad Enter is stored exactly once, as
   composed from its dead keys or latn-post marks, and an Escape-closed one,
   or one left for another window, never; nothing else is stored; one with a
   reminder time already past is not stored before it is taken back, and then
   without a reminder;
4. the X server saw no key pressed but the checker's own: brindo types nothing;
5. no key is down and no modifier set once brindo has settled (before the
   take-back, whose own Control-T would let go of a Control left down), once
   the scenario is over, and again 2 s later;
6. a field that shows while its title is typed has the keyboard; the click,
   Alt-Tab or Control-comma that leaves it closes it at once and gives the
   keyboard to the window clicked, to the one openbox switched to, or to the
   settings window; nothing typed in the settings window becomes a title or
   reaches a recording window, and once it closes the keyboard is with a
   recording window.

A failing scenario prints its seed, what was drawn, what was expected and
found, and the command that runs it again; its screenshots, brindo's log and
the recorded bytes are kept. Everything started is ended at the end, also when
interrupted or when BRINDO_E2E_TIME_LIMIT seconds have passed.

A past time is drawn only when one has passed in brindo's day (04:00 to 04:00
local time), so just after 04:00, and in the quarter hour before it, a seed
draws its titles without one; nor with the French layout, whose @ is typed
with AltGr.

Usage: scenarios.py [--bin PATH] [--artefacts DIR] [--seed N | --seeds A,B,C | --minutes M]
                    [--busy K] [--keep-going] [--shots] [--verbose] [--draw]
"""

import argparse
import atexit
import collections
import difflib
import itertools
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

# The seeds CI runs, about four and a half minutes in all (a past time is drawn whenever one has passed):
#   2    French layout: one add, its title ("ê...") begun with its dead key 0.19 s after Control-T, as
#        the field shows, and left with a click on the other window
#   29   US international: a long lock, a title with a dead-key letter stored though the third
#        recording window it was begun in is killed mid-title, keypad Enter tapped, a click on the
#        other window, a title left with a click on the other window
#   61   a short lock near brindo's 5 s wait, five adds, two past times, the second title's first key
#        0.24 s after Control-T while the first one's kept text waits, a title left for the settings
#        window (closed with Alt-F4)
#   68   six adds, a past time, clicks on the other window, a title left for the settings window
#        (Escape), first keys 0.40 s and 0.22 s after Control-T while the past time's kept text waits
#   123  plain, IBus: a title begun before its field shows and closed with its last letter uncommitted,
#        clicks on both windows, a title with latn-post letters left with a click on the other window
#   129  French layout: a long lock, titles with dead-key letters stored, one though the third
#        recording window it was begun in has its command end mid-title, titles left with clicks on
#        the other window and on the one the user was in
#   231  a read-only folder, a past time, a Control-T inside a title, clicks on both windows
#   269  plain: Escape held, a title left with Alt-Tab, clicks on both windows
#   518  IBus, a long lock: a title ending in a latn-post letter left uncommitted at its Return, the
#        terminal unmapped mid-title, a past time
#   1295 plain, US international: the terminal killed mid-title (a past time), then a title begun with a
#        dead key 0.40 s after Control-T while that kept text waits, a Control-T inside it; a title
#        left for the settings window (Alt-F4)
#   1148 IBus, a short lock, a past time kept: a title begun 0.32 s after Control-T with a latn-post
#        letter (i then ' gives í) as the kept text comes, stored composed
CI_SEEDS = [2, 29, 61, 68, 123, 129, 231, 269, 518, 1295, 1148]

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
XSTATE = HERE / "xstate.py"

TYPED_ON = "abcdefghijklmnopqrstuvwxyz0123456789"
CONSONANTS = "bcdfghjklmnprstvz"
VOWELS = "aeiou"
CLOSING_NAMES = {"Return": "Return", "KP_Enter": "keypad Enter", "Escape": "Escape"}
STORAGE = ["none", "short lock", "long lock", "read-only"]
WINDOW_NAMES = {"terminal": "the terminal", "other": "the other window", "third": "the third window"}
OTHER = {"terminal": "other", "other": "terminal"}

# Layouts with dead keys, as setxkbmap takes them, and the one every scenario
# ends with (no options either).
LAYOUTS = {"fr": ["fr"], "us intl": ["us", "-variant", "intl"]}
PLAIN_LAYOUT = ["us", "-option"]
# The letters each layout types as a dead key and a letter, stored composed.
DEAD_LETTERS = {
    "fr": {**{c: ("dead_circumflex", b) for c, b in zip("âêîôû", "aeiou")},
           **{c: ("dead_diaeresis", b) for c, b in zip("äëïöü", "aeiou")}},
    "us intl": {**{c: ("dead_acute", b) for c, b in zip("áéíóú", "aeiou")},
                **{c: ("dead_grave", b) for c, b in zip("àèìòù", "aeiou")},
                **{c: ("dead_circumflex", b) for c, b in zip("âêô", "aeo")},
                **{c: ("dead_diaeresis", b) for c, b in zip("ëïü", "eiu")},
                **{c: ("dead_tilde", b) for c, b in zip("ãõñ", "aon")}},
}
# The letters IBus's m17n latn-post method makes of a letter and a mark typed after it, stored composed.
# The mark leaves the letter uncommitted until the next key: a title ending in one, or in any letter, has
# text not yet committed at its closing key.
IME_LETTERS = {**{c: (b, "apostrophe") for c, b in zip("áéíóú", "aeiou")},
               **{c: (b, "grave") for c, b in zip("àèìòù", "aeiou")},
               **{c: (b, "asciicircum") for c, b in zip("âêîôû", "aeiou")},
               **{c: (b, "quotedbl") for c, b in zip("äëïöü", "aeiou")},
               "ç": ("c", "comma")}
IME_ENGINE = "m17n:t:latn-post"
LEAVING = {"click": "a click", "alt-tab": "Alt-Tab", "settings": "Control-comma"}
# How the window the user is typing in goes mid-title.
GOING = {"kill": "is killed (SIGKILL)", "ends": "has its command end", "unmap": "is unmapped"}
SETTINGS_CLOSE = {"Escape": "Escape", "alt+F4": "Alt-F4"}

# Where the two recording windows stand: apart, and away from the character
# and its field at the top centre.
GEOMETRY = {"terminal": "80x10+300+500", "other": "80x10+1150+700", "third": "80x10+900+250"}
# Quiet this long with nothing arriving, the focus where it is and no key
# down: brindo has settled. Keys are not expected to come late; this only
# makes sure that nothing more comes.
QUIET_SECONDS = 3.0
# A key typed on is in its window this soon after it was typed, however busy
# brindo is: the X server hands it straight on.
AT_ONCE_SECONDS = 1.0
# brindo's day begins at 04:00 local time.
DAY_STARTS = 4 * 60
MINUTES_A_DAY = 24 * 60


def log(text: str = "") -> None:
    print(text, flush=True)


# ---------------------------------------------------------------------------
# What a scenario is, drawn from its seed.

@dataclass
class Click:
    after: int  # typed-on keys of its run before it
    target: str  # "terminal" or "other"
    fx: float  # where in the window, as fractions of its size
    fy: float


@dataclass
class Leave:
    """The user leaves a title being typed for another window, once its field shows."""
    how: str  # "click", "alt-tab" or "settings"
    after: int  # characters of the title typed before
    back: bool = False  # a click on the window the user was in, not the other one
    fx: float = 0.5  # where the click falls, as fractions of the window's size
    fy: float = 0.5
    keys: list = field(default_factory=list)  # typed in the settings window: (character, ms to the next)
    close: str = "Escape"  # what closes the settings window: "Escape" or "alt+F4"

    def text(self) -> str:
        if self.how == "click":
            return f"a click on {'the window the user was in' if self.back else 'the other recording window'}"
        if self.how == "alt-tab":
            return "Alt-Tab"
        typed = "".join(c for c, _ in self.keys)
        return f"Control-comma, \"{typed}\" typed in the settings window, {SETTINGS_CLOSE[self.close]} closes it"


@dataclass
class Gone:
    """The window the user is typing in goes while a title is typed into the open field."""
    which: str  # "terminal", or "third": a recording xterm opened just before the add, the user in it
    how: str  # one of GOING
    after: int  # characters of the title typed before
    pause: float  # seconds from its going to the rest of the title

    def text(self) -> str:
        window = "the terminal" if self.which == "terminal" else "a third recording window, opened for it,"
        return f"{window} {GOING[self.how]}"


@dataclass
class Add:
    title: str  # what is stored
    lead: float  # seconds from Control-T to the title's first key
    title_ms: int  # a key of the title every this many ms
    closing: str  # the key's X name
    hold: Optional[float]  # seconds held down; None: tapped
    keys: list  # typed on after the closing key: (character, ms to the next key)
    rest: float  # seconds after those keys before the next Control-T (or the end)
    clicks: list = field(default_factory=list)
    split: Optional[int] = None  # a Control-T after this many letters of the title
    when: Optional[str] = None  # a reminder time already past today, as typed: "@4:05am"
    leave: Optional[Leave] = None  # the title is left there, never closed
    gone: Optional[Gone] = None  # the window the user was in goes mid-title
    early: bool = False  # the lead drawn 0-0.4 s, often past the moment the field shows
    ime_wait: Optional[int] = None  # with IBus: characters typed before the field is waited for

    @property
    def kept(self) -> bool:
        """Whether it is to be stored."""
        return self.closing != "Escape" and self.leave is None

    @property
    def typed(self) -> str:
        return self.title + (f" {self.when}" if self.when else "")

    @property
    def entered(self) -> str:
        """What is typed of the title."""
        return self.typed[:self.leave.after] if self.leave else self.typed

    def cuts(self) -> list:
        """Where the title's typing is broken, in order: (characters before, 0) for a Control-T inside it,
        (…, 1) for the checker waiting for the field (IBus), (…, 2) for the window going."""
        return sorted(cut for cut in ((self.split, 0), (self.ime_wait, 1), (self.gone and self.gone.after, 2))
                      if cut[0] is not None)

    def title_text(self) -> str:
        pieces, done = [], 0
        for at, kind in self.cuts():
            if at > done:
                pieces.append(f"\"{self.entered[done:at]}\"")
            done = max(done, at)
            pieces.append(["Control-T", "once the field shows",
                           f"{self.gone.text()} once the field shows, {self.gone.pause:.2f} s later" if self.gone
                           else ""][kind])
        if done < len(self.entered) or not pieces:
            pieces.append(f"\"{self.entered[done:]}\"")
        return ", ".join(pieces)

    def closing_text(self) -> str:
        if self.leave:
            return f"left once the field shows: {self.leave.text()}"
        name = CLOSING_NAMES[self.closing]
        return f"{name} held {self.hold:.2f} s" if self.hold else f"{name} tapped"


@dataclass
class Scenario:
    seed: int
    adds: list
    storage: str
    lock_seconds: Optional[float]
    plain: bool = False
    past_note: str = ""
    layout: Optional[str] = None  # one of LAYOUTS; None: plain US
    ime: bool = False  # brindo types through IBus's latn-post method

    def storage_text(self) -> str:
        if self.storage == "none":
            return "storage: nothing in the way"
        if self.storage == "read-only":
            return "storage: the data folder read-only for the burst (a save fails at once)"
        return f"storage: another program holds the database {self.lock_seconds:.2f} s from just before the burst"

    def describe(self) -> str:
        lines = [f"seed {self.seed}: {'plain, ' if self.plain else ''}{len(self.adds)} add(s); {self.storage_text()}"]
        if self.layout:
            lines.append(f"  keyboard layout: {self.layout} (setxkbmap {' '.join(LAYOUTS[self.layout])}), "
                         f"accented letters typed as a dead key and a letter")
        if self.ime:
            lines.append(f"  IBus ({IME_ENGINE}) for brindo: accented letters typed as the letter and a mark after it; "
                         f"the closing key comes once the field shows")
        if self.past_note:
            lines.append(f"  {self.past_note}")
        for number, add in enumerate(self.adds, 1):
            typed = "".join(c for c, _ in add.keys)
            pace = f"{min(ms for _, ms in add.keys)}-{max(ms for _, ms in add.keys)} ms a key" if add.keys else ""
            lines.append(
                f"  add {number}: Control-T, {add.title_text()} at {add.title_ms} ms a key from {add.lead:.3f} s after it"
                f"{' (drawn late)' if add.early else ''},"
                f" {add.closing_text()}; then types on \"{typed}\" ({len(add.keys)} keys{', ' + pace if pace else ''})"
                f" and waits {add.rest:.2f} s" + ("" if number < len(self.adds) else " (the end)"))
            for click in add.clicks:
                lines.append(f"         clicks {WINDOW_NAMES[click.target]} after \"{typed[:click.after]}\"")
        return "\n".join(lines)


def draw_titles(rng: random.Random, count: int) -> list:
    # Letters only, so that no title reads as a length or a time; none inside another.
    titles = []
    while len(titles) < count:
        length = rng.randint(4, 10)
        vowel_first = rng.random() < 0.5
        word = "".join(rng.choice(VOWELS if (k % 2 == 0) == vowel_first else CONSONANTS) for k in range(length))
        if not any(word in t or t in word for t in titles):
            titles.append(word)
    return titles


def some_of(rng: random.Random, titles: list, share: float) -> list:
    """Whether each title is chosen, each by the chance `share`; one at least."""
    chosen = [rng.random() < share for _ in titles]
    if not any(chosen):
        chosen[rng.randrange(len(titles))] = True
    return chosen


def with_dead_letters(rng: random.Random, titles: list, layout: str) -> list:
    """The titles with a letter or two each, now and then, that the layout types with a dead key; one at least."""
    letters = DEAD_LETTERS[layout]
    chosen = some_of(rng, titles, 0.5)
    changed = []
    for title, change in zip(titles, chosen):
        if change:
            places = [k for k, c in enumerate(title) if any(base == c for _, base in letters.values())]
            for k in rng.sample(places, min(len(places), rng.randint(1, 2))):
                title = title[:k] + rng.choice([c for c, (_, base) in letters.items() if base == title[k]]) + title[k + 1:]
        changed.append(title)
    return changed


def with_ime_letters(rng: random.Random, titles: list) -> list:
    """The titles with a letter or two each, now and then, typed as a letter and latn-post's mark; one at least,
    and now and then the last letter, left uncommitted at the closing key."""
    chosen = some_of(rng, titles, 0.6)
    changed = []
    for title, change in zip(titles, chosen):
        if change:
            places = [k for k, c in enumerate(title) if any(base == c for base, _ in IME_LETTERS.values())]
            picked = rng.sample(places, min(len(places), rng.randint(1, 2)))
            if places and places[-1] == len(title) - 1 and rng.random() < 0.4:
                picked.append(len(title) - 1)
            for k in set(picked):
                title = title[:k] + rng.choice([c for c, (base, _) in IME_LETTERS.items() if base == title[k]]) \
                    + title[k + 1:]
        changed.append(title)
    return changed


def accented_first(rng: random.Random, title: str, letters: dict) -> str:
    """The title with its first letter one typed as two keys, where there is one."""
    choices = [c for c, (first, second) in letters.items()
               if title[:1] in (first, second) or unaccented(c) == unaccented(title[:1])]
    return rng.choice(choices) + title[1:] if choices else title


def unaccented(character: str) -> str:
    for letters in (*DEAD_LETTERS.values(), IME_LETTERS):
        if character in letters:
            return next(part for part in letters[character] if len(part) == 1)
    return character


def draw_leave(rng: random.Random, length: int) -> Leave:
    how = rng.choices(list(LEAVING), weights=[2, 1, 1])[0]
    leave = Leave(how, rng.randint(1, length))
    if how == "click":
        leave.back = rng.random() < 0.25
        leave.fx, leave.fy = rng.uniform(0.2, 0.8), rng.uniform(0.3, 0.8)
    elif how == "settings":
        leave.keys = [(rng.choice(CONSONANTS + VOWELS), rng.randint(40, 150)) for _ in range(rng.randint(1, 5))]
        leave.close = rng.choice(list(SETTINGS_CLOSE))
    return leave


def draw_typing(rng: random.Random, seconds: float):
    """Keys at 10-150 ms a key filling `seconds`, and what is left of it."""
    keys, spent = [], 0
    while True:
        ms = rng.randint(10, 150)
        if spent + ms > seconds * 1000:
            break
        keys.append((rng.choice(TYPED_ON), ms))
        spent += ms
    return keys, seconds - spent / 1000


def passed_minutes(now: Optional[float] = None) -> Optional[int]:
    """How many minutes of brindo's day lie safely in the past; None when none do.

    A time counts as passed two minutes after it, and none is drawn in the
    last quarter of an hour before 04:00, when the day would turn during the scenario.
    """
    local = time.localtime(now)
    into_day = (local.tm_hour * 60 + local.tm_min - DAY_STARTS) % MINUTES_A_DAY
    if into_day < 2 or into_day > MINUTES_A_DAY - 15:
        return None
    return into_day - 1


def past_time(fraction: float, form: int, passed: int) -> str:
    """A reminder time `fraction` of the way into what has passed of the day, written one of three ways."""
    minute = (DAY_STARTS + int(fraction * passed)) % MINUTES_A_DAY
    hour, rest = divmod(minute, 60)
    half = hour % 12 or 12
    noon = "am" if hour < 12 else "pm"
    if form == 0:
        return f"@{half}:{rest:02d}{noon}"
    if form == 1:
        return f"@{hour}:{rest:02d}"
    # On the hour, which is earlier still: a bare hour only from 13 on.
    return f"@{hour}" if hour >= 13 else f"@{half}{noon}"


def draw(seed: int, now: Optional[float] = None) -> Scenario:
    rng = random.Random(seed)
    # Layouts and leaving titles come from a stream of their own, so that the
    # rest of a seed is drawn as it was before they were.
    more = random.Random(f"layouts and leaving {seed}")
    layout = more.choice(sorted(LAYOUTS)) if more.random() < 0.25 else None
    plain = rng.random() < 0.35
    if plain:
        # The path users walk most: nothing in the way, the closing key held a
        # moment, the next add a few seconds later.
        count = rng.randint(2, 6)
        storage, lock = "none", None
    else:
        count = rng.randint(1, 6)
        storage = rng.choice(STORAGE)
        lock = None
        if storage == "short lock":
            lock = rng.uniform(1.0, 4.8)
        elif storage == "long lock":
            lock = rng.uniform(6.0, 20.0)
    passed = passed_minutes(now)
    past_note = ""
    adds = []
    titles = draw_titles(rng, count)
    if layout:
        titles = with_dead_letters(more, titles, layout)
    # IBus from a stream of its own too, only with plain US keys.
    ime_rng = random.Random(f"input method {seed}")
    ime = layout is None and ime_rng.random() < 0.2
    if ime:
        titles = with_ime_letters(ime_rng, titles)
    for number, title in enumerate(titles, 1):
        lead = rng.uniform(0.0, 0.1)
        title_ms = rng.randint(10, 60)
        # Drawn alike whether or not a time has passed, so that the rest of the seed stays the same.
        with_time, fraction, form = rng.random() < 0.15, rng.random(), rng.randrange(3)
        split_here, split = rng.random() < 0.1, rng.randint(2, len(title) - 2)
        when = None
        if with_time:
            if passed is None:
                past_note = ("titles drawn without their past time: none has passed in brindo's day yet, "
                             "or the day turns within a quarter of an hour")
            elif layout == "fr":
                past_note = "titles drawn without their past time: the French layout types @ with AltGr"
            else:
                when = past_time(fraction, form, passed)
        closing = rng.choices(["Return", "KP_Enter", "Escape"], weights=[5, 3, 2])[0]
        if plain:
            hold = rng.uniform(1.0, 2.0)
            gap = rng.uniform(1.0, 5.0) if number < count else rng.uniform(0.5, 4.0)
        else:
            hold = rng.uniform(0.5, 3.0) if rng.random() < 0.35 else None
            # The gap runs from the closing key to the next Control-T; after the
            # last add the user still types on a while.
            gap = rng.uniform(0.05, 5.0) if number < count else rng.uniform(0.5, 4.0)
        keys, rest = draw_typing(rng, gap)
        clicks = []
        if len(keys) >= 2 and rng.random() < 0.4:
            places = sorted(rng.sample(range(1, len(keys)), 2 if len(keys) >= 8 and rng.random() < 0.3 else 1))
            for after in places:
                clicks.append(Click(after, rng.choices(["other", "terminal"], weights=[3, 2])[0],
                                    rng.uniform(0.2, 0.8), rng.uniform(0.3, 0.8)))
        typed = title + (f" {when}" if when else "")
        leave = draw_leave(more, len(typed)) if more.random() < 0.15 else None
        adds.append(Add(title, lead, title_ms, closing, hold, keys, rest, clicks,
                        split if split_here and not leave else None, when, leave))
    scenario = Scenario(seed, adds, storage, lock, plain, past_note, layout, ime)
    draw_early(random.Random(f"early keys {seed}"), scenario)
    draw_gone(random.Random(f"window gone {seed}"), scenario)
    if ime:
        for add in adds:
            if add.leave is None and add.gone is None:
                # The closing key once the field shows: a title closed before meets no input method.
                add.ime_wait = ime_rng.randint(0, len(add.typed))
    return scenario


def draw_early(rng: random.Random, scenario: Scenario) -> None:
    """Now and then a title's first key 0-0.4 s after Control-T, about when its field shows (or a kept
    text would), a letter typed as two keys first now and then."""
    letters = IME_LETTERS if scenario.ime else DEAD_LETTERS.get(scenario.layout)
    for add in scenario.adds:
        if rng.random() >= 0.35:
            continue
        add.early = True
        add.lead = rng.uniform(0.0, 0.4)
        if letters and rng.random() < 0.5:
            title = accented_first(rng, add.title, letters)
            others = [a.title for a in scenario.adds if a is not add]
            if not any(title in t or t in title for t in others):
                add.title = title


def draw_gone(rng: random.Random, scenario: Scenario) -> None:
    """Now and then the window the user is typing in goes mid-title: the terminal, or a third one."""
    if rng.random() >= 0.2:
        return
    candidates = [n for n, add in enumerate(scenario.adds) if add.leave is None and add.split is None
                  and len(add.typed) >= 2]
    which = "terminal" if rng.random() < 0.4 else "third"
    how = rng.choice(list(GOING))
    if not candidates:
        return
    number = rng.choice(candidates)
    add = scenario.adds[number]
    add.gone = Gone(which, how, rng.randint(1, len(add.typed) - 1), rng.uniform(0.0, 0.5))
    if which != "terminal":
        return
    # The terminal gone, the other window is the only one left to click or switch to.
    for later in scenario.adds[number:]:
        for click in later.clicks:
            click.target = "other"
        if later.leave and later.leave.how in ("click", "alt-tab"):
            later.leave.how, later.leave.back = "click", True


# ---------------------------------------------------------------------------
# Processes: every one started is known, and all of them end.

class Stop(BaseException):
    """Interrupted by a signal or by the time limit: end everything, fail."""


class Processes:
    def __init__(self):
        self.live = []
        self.lock = threading.Lock()

    def start(self, args, **kwargs) -> subprocess.Popen:
        with self.lock:
            process = subprocess.Popen(args, **kwargs)
            self.live.append(process)
        return process

    def forget(self, process) -> None:
        with self.lock:
            if process in self.live:
                self.live.remove(process)

    def run(self, args, timeout: float = 20, env=None):
        """Runs a short command to its end: (status, stdout); no status when it had to be stopped."""
        process = self.start(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             env=env)
        try:
            out, _ = process.communicate(timeout=timeout)
            return process.returncode, out.decode(errors="replace")
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return None, ""
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            self.forget(process)

    def end(self, processes, grace: float = 10.0) -> None:
        """SIGTERM, SIGKILL for any that lingers `grace` seconds, and reaped."""
        processes = [p for p in processes if p is not None]
        for p in processes:
            if p.poll() is None:
                try:
                    p.terminate()
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + grace
        for p in processes:
            try:
                p.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            self.forget(p)

    def end_all(self) -> None:
        with self.lock:
            everything = list(self.live)
        self.end(everything)


PROCESSES = Processes()


def with_home(home: str) -> list:
    """Processes started with this HOME that still run, as (pid, name)."""
    found = []
    wanted = b"HOME=" + home.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            environ = Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
            if wanted in environ:
                found.append((int(entry), Path(f"/proc/{entry}/comm").read_text().strip()))
        except OSError:
            pass
    return found


def eventually(seconds: float, condition: Callable[[], bool], every: float = 0.1) -> bool:
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(every)


# ---------------------------------------------------------------------------
# The X session as a user sees it.

def xdotool(*args, timeout: float = 20) -> str:
    status, out = PROCESSES.run(["xdotool", *map(str, args)], timeout=timeout)
    return out.strip() if status == 0 else ""


def x_state() -> Optional[dict]:
    """What the X server holds of the keyboard: keys down, modifiers; None when it could not be read."""
    status, out = PROCESSES.run([sys.executable, str(XSTATE)], timeout=10)
    try:
        return json.loads(out) if status == 0 else None
    except ValueError:
        return None


def state_problems(state: Optional[dict]) -> list:
    """What a user would find wrong in that state: keys down, modifiers set."""
    if state is None:
        return ["the keyboard's state could not be read"]
    problems = []
    if state["keys"]:
        problems.append("keys down: " + ", ".join(f"{state['names'].get(str(c), '?')} ({c})" for c in state["keys"]))
    for what, mask in (("in effect", state["mods"]), ("pressed", state["base"]), ("latched", state["latched"]),
                       ("locked", state["locked"]), ("in the pointer's state", state["pointer_mods"])):
        if mask:
            problems.append(f"modifiers {what}: {modifier_names(mask)}")
    return problems


def modifier_names(mask: int) -> str:
    names = ["Shift", "Lock", "Control", "Mod1 (Alt)", "Mod2 (Num Lock)", "Mod3", "Mod4 (Super)", "Mod5 (AltGr)"]
    return "+".join(name for bit, name in enumerate(names) if mask & (1 << bit))


def keys_down() -> Optional[list]:
    """The keycodes the X server holds down; None when they could not be read."""
    state = x_state()
    return None if state is None else state["keys"]


def no_key_down() -> bool:
    return keys_down() == []


def release_keys(state: Optional[dict]) -> None:
    """Lets go of keys left down and unlocks locked modifiers, so the next scenario starts clean."""
    if not state:
        return
    for code in state["keys"]:
        name = state["names"].get(str(code))
        if name and name != "?":
            xdotool("keyup", name)
    # Caps Lock and Num Lock are the ones a stray press locks.
    if state["locked"] & 0x02:
        xdotool("key", "Caps_Lock")
    if state["locked"] & 0x10:
        xdotool("key", "Num_Lock")


class Keymap:
    """Which keycodes xdotool presses for a key name or a character, from the server's own table."""

    def __init__(self):
        _, table = PROCESSES.run(["xmodmap", "-pke"])
        self.levels = {}
        for code, symbols in re.findall(r"^keycode[ \t]+(\d+)[ \t]*=[ \t]*(.*)$", table, re.M):
            self.levels[int(code)] = symbols.split()
        self.shift = self.code("Shift_L")
        self.control = self.code("Control_L")
        self.alt = self.code("Alt_L")

    def code(self, name: str) -> Optional[int]:
        for level in (0, 1):
            for code in sorted(self.levels):
                symbols = self.levels[code]
                if len(symbols) > level and symbols[level] == name:
                    return code
        return None

    def character(self, character: str, layout: Optional[str] = None, ime: bool = False) -> list:
        """The presses xdotool makes to type it: Shift first where the character needs it; a dead key first
        for a letter the layout types with one; the letter and its mark for one latn-post makes."""
        if ime and character in IME_LETTERS:
            return [code for name in IME_LETTERS[character] for code in self.character(name)]
        if character in DEAD_LETTERS.get(layout, {}):
            dead, letter = DEAD_LETTERS[layout][character]
            return self.character(dead) + self.character(letter)
        name = {" ": "space", "@": "at", ":": "colon"}.get(character, character)
        for code in sorted(self.levels):
            if self.levels[code][:1] == [name]:
                return [code]
        for code in sorted(self.levels):
            if self.levels[code][1:2] == [name]:
                return [self.shift, code]
        raise ValueError(f"no key types {character!r}")

    def name(self, code: Optional[int]) -> str:
        symbols = self.levels.get(code) or ["no symbol"]
        return f"{symbols[0]} ({code})"


def focused_window() -> str:
    return xdotool("getwindowfocus")


class Windows:
    """Names X windows: the two recording windows, brindo's, or an id."""

    def __init__(self):
        self.known = {}

    def name(self, window: str) -> str:
        if not window:
            return "nothing"
        if window in self.known:
            return self.known[window]
        status, out = PROCESSES.run(["xprop", "-id", window, "WM_CLASS"])
        name = "brindo" if '"brindo"' in out else f"window {window}"
        # A window that could not be asked (it went, or the server was slow) is asked again next time.
        if status == 0:
            self.known[window] = name
        return name


# ---------------------------------------------------------------------------
# The burst, as xdotool runs it: stretches of keys, broken by clicks.

@dataclass
class Stretch:
    args: list = field(default_factory=list)
    seconds: float = 0.0  # how long it should take
    marks: list = field(default_factory=list)  # (offset, label) inside it, for the timeline
    shots: list = field(default_factory=list)  # (offset, name) inside it, with --shots
    text: list = field(default_factory=list)
    typed_on: list = field(default_factory=list)  # (offset, number of the typed-on key) of each key it types on


@dataclass
class ClickStep:
    click: Click
    add: int


@dataclass
class LeaveStep:
    leave: Leave
    add: int


@dataclass
class IntoStep:
    """The user goes into the window that is to go: a third one opens, or a click on the terminal."""
    gone: Gone
    add: int


@dataclass
class GoneStep:
    """Once the field shows, the window the user was in goes."""
    gone: Gone
    add: int


@dataclass
class FieldStep:
    """The checker waits for the field to show (IBus: a closing key before it meets no input method)."""
    add: int


@dataclass
class LandStep:
    """Where the keys after the closing key went is read from the focus; then `rest` seconds pass."""
    add: int
    rest: float


def type_one(character: str, ms: int) -> list:
    # xdotool waits half its --delay after each key: twice the pace.
    return ["type", "--args", "1", "--delay", str(2 * ms), character]


def type_text(text: str, ms: int, layout: Optional[str], ime: bool = False) -> list:
    """xdotool's commands that type the text at `ms` a key, a letter the layout has a dead key for as that
    key and the letter, one latn-post makes (with IBus) as the letter and its mark."""
    args = []
    dead = IME_LETTERS if ime else DEAD_LETTERS.get(layout, {})
    for with_dead_key, run in itertools.groupby(text, key=lambda character: character in dead):
        if not with_dead_key:
            args += ["type", "--args", "1", "--delay", str(2 * ms), "".join(run)]
            continue
        for character in run:
            # key waits its --delay after each key.
            args += ["key", "--delay", str(ms), *dead[character]]
    return args


def plan(scenario: Scenario) -> list:
    steps, stretch = [], Stretch()
    typed_on = 0  # typed-on keys of the burst so far
    for number, add in enumerate(scenario.adds, 1):
        if add.gone:
            # The user is in the window that is to go before the Control-T.
            steps += [stretch, IntoStep(add.gone, number)]
            stretch = Stretch()
        stretch.marks.append((stretch.seconds, f"add {number}: Control-T"))
        stretch.args += ["key", "ctrl+t"]
        stretch.seconds += 0.02
        # A late first key counts from the press: xdotool waits its 12 ms after a key by itself.
        lead = max(0.0, add.lead - 0.012) if add.early else add.lead
        if lead >= 0.001:
            stretch.args += ["sleep", f"{lead:.3f}"]
            stretch.seconds += lead
        # Where the title's typing is broken: a Control-T inside it, the checker waiting for the field
        # (IBus), the window going.
        done = 0
        stretch.text.append(f"Control-T, {add.title_text()}")
        for at, kind in add.cuts() + [(len(add.entered), None)]:
            piece = add.entered[done:at]
            done = max(done, at)
            if piece:
                stretch.args += type_text(piece, add.title_ms, scenario.layout, scenario.ime)
                stretch.seconds += len(piece) * add.title_ms / 1000
            if kind == 0:
                stretch.marks.append((stretch.seconds, f"add {number}: Control-T inside the title"))
                stretch.args += ["key", "ctrl+t"]
                stretch.seconds += 0.02
            elif kind == 1:
                steps += [stretch, FieldStep(number)]
                stretch = Stretch()
            elif kind == 2:
                steps += [stretch, GoneStep(add.gone, number)]
                stretch = Stretch()
                if add.gone.pause >= 0.001:
                    stretch.args += ["sleep", f"{add.gone.pause:.3f}"]
                    stretch.seconds += add.gone.pause
        stretch.marks.append((stretch.seconds, f"add {number}: {add.closing_text()}"))
        stretch.shots.append((stretch.seconds - 0.03, f"add-{number}-typed"))
        if add.leave:
            # Left once its field shows, which the checker waits for.
            steps += [stretch, LeaveStep(add.leave, number)]
            stretch = Stretch()
        else:
            if add.hold:
                stretch.args += ["keydown", add.closing, "sleep", f"{add.hold:.3f}", "keyup", add.closing]
                stretch.seconds += add.hold
            else:
                stretch.args += ["key", add.closing]
                stretch.seconds += 0.02
            stretch.text.append(add.closing_text())
            stretch.shots.append((stretch.seconds + 0.5, f"add-{number}-closed-0.5-s"))
        clicks = {c.after: c for c in add.clicks}
        typed = ""
        landing = bool(add.gone)  # where the keys after its closing key went is read before any click
        for index, (character, ms) in enumerate(add.keys):
            if index in clicks:
                if typed:
                    stretch.text.append(f"types on \"{typed}\"")
                steps.append(stretch)
                if landing:
                    steps.append(LandStep(number, 0.0))
                    landing = False
                steps.append(ClickStep(clicks[index], number))
                stretch, typed = Stretch(), ""
            stretch.typed_on.append((stretch.seconds, typed_on))
            stretch.args += type_one(character, ms)
            stretch.seconds += ms / 1000
            typed += character
            typed_on += 1
        if typed:
            stretch.text.append(f"types on \"{typed}\"")
        if landing:
            # Its rest is waited out there, after the look.
            steps += [stretch, LandStep(number, add.rest)]
            stretch = Stretch()
        elif add.rest >= 0.001:
            stretch.args += ["sleep", f"{add.rest:.3f}"]
            stretch.seconds += add.rest
            stretch.text.append(f"waits {add.rest:.2f} s")
    steps.append(stretch)
    return [s for s in steps if not isinstance(s, Stretch) or s.args]


def burst_presses(scenario: Scenario, keymap: Keymap) -> collections.Counter:
    """Every key press the burst makes, by keycode, modifiers included."""
    presses = collections.Counter()

    def press(*codes):
        presses.update(codes)

    for add in scenario.adds:
        press(keymap.control, keymap.code("t"))
        if add.split is not None:
            press(keymap.control, keymap.code("t"))
        for character in add.entered:
            press(*keymap.character(character, scenario.layout, scenario.ime))
        if add.leave is None:
            press(keymap.code(add.closing))
        elif add.leave.how == "alt-tab":
            press(keymap.alt, keymap.code("Tab"))
        elif add.leave.how == "settings":
            press(keymap.control, keymap.code("comma"))
            for character, _ in add.leave.keys:
                press(*keymap.character(character))
            press(*([keymap.code("Escape")] if add.leave.close == "Escape" else [keymap.alt, keymap.code("F4")]))
        for character, _ in add.keys:
            press(*keymap.character(character))
    return presses


@dataclass
class TypedKey:
    character: str
    add: int
    window: str  # the user's window when it was typed


def expected_keys(scenario: Scenario, landed: dict):
    """Every typed-on key and the window the user was in when typing it, and the window the user was in
    last. `landed` has the window the keyboard went to when add N's title was left, as seen."""
    window, keys = "terminal", []
    for number, add in enumerate(scenario.adds, 1):
        window = landed.get(number, window)
        clicks = {c.after: c for c in add.clicks}
        for index, (character, _) in enumerate(add.keys):
            if index in clicks:
                window = clicks[index].target
            keys.append(TypedKey(character, number, window))
    return keys, window


# ---------------------------------------------------------------------------
# One scenario on a fresh brindo.

class Run:
    def __init__(self, scenario: Scenario, options, work_root: Path):
        self.scenario = scenario
        self.options = options
        self.work = Path(tempfile.mkdtemp(prefix="e2e.", dir=work_root))
        self.home = self.work / "home"
        self.data = self.home / ".local/share"
        self.folder = self.data / "Brindo"
        self.db = self.folder / "brindo.sqlite"
        self.shots = self.work / "shots"
        for path in (self.home, self.work / "run", self.shots):
            path.mkdir(parents=True)
        os.chmod(self.work / "run", 0o700)
        self.env = dict(os.environ)
        self.env.update(HOME=str(self.home), XDG_DATA_HOME=str(self.data),
                        XDG_CONFIG_HOME=str(self.home / ".config"), XDG_RUNTIME_DIR=str(self.work / "run"),
                        ASAN_OPTIONS="detect_leaks=0:" + os.environ.get("ASAN_OPTIONS", ""))
        # No session bus: the tray and services stay in this X session.
        for name in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.recorded = {"terminal": self.work / "terminal.bytes", "other": self.work / "other.bytes"}
        if any(add.gone and add.gone.which == "third" for add in scenario.adds):
            self.recorded["third"] = self.work / "third.bytes"
        self.gone = set()  # recording windows that went
        # IBus's own session bus and daemon, for brindo alone.
        self.bus = None
        self.ime_daemon = None
        self.bus_address = ""
        self.xterms = {}
        self.window = {}
        self.brindo = None
        self.holder = None
        self.holder_out = []
        self.holder_lock = threading.Lock()
        self.timers = []
        self.windows = Windows()
        self.timeline = []  # (seconds since the burst began, what happened)
        self.notes = []
        self.failures = []
        self.started = None
        self.stop_watching = threading.Event()
        self.watcher = None
        self.arrivals = {which: [] for which in self.recorded}  # (seconds, size) each time a window got bytes
        self.typed_at = {}  # number of a typed-on key: about when it was typed, in seconds
        # The X server's own record of key presses, whoever made them.
        self.keymap = None
        self.key_watcher = None
        self.key_lock = threading.Lock()
        self.pressed = []  # (seconds, keycode)
        self.heard = threading.Event()
        self.own_presses = collections.Counter()  # the checker's presses outside the burst
        self.settled_focus = None
        self.field_open = False
        self.rows_settled = None
        self.left_settled = None  # the keyboard's state once brindo had settled
        # Where the user is typing, and where the keyboard went as each left title was left.
        self.user_window = "terminal"
        self.landed = {}
        self.layout_set = False

    # -- helpers --------------------------------------------------------

    def at(self) -> float:
        return time.monotonic() - self.started if self.started is not None else 0.0

    def event(self, text: str) -> None:
        self.timeline.append((self.at(), text))

    def shot(self, name: str) -> None:
        PROCESSES.run(["import", "-silent", "-window", "root", str(self.shots / f"{name}.png")], timeout=20,
                      env=self.env)

    def shot_later(self, seconds: float, name: str) -> None:
        timer = threading.Timer(max(0.0, seconds), self.shot, args=(name,))
        timer.daemon = True
        self.timers.append(timer)
        timer.start()

    def sql(self, query: str, json_mode: bool = False):
        args = ["sqlite3", "-batch", "-noheader", "-cmd", ".timeout 2000"] + (["-json"] if json_mode else [])
        status, out = PROCESSES.run(args + [str(self.db), query], env=self.env)
        if json_mode:
            return json.loads(out) if status == 0 and out.strip() else ([] if status == 0 else None)
        return out.strip() if status == 0 else None

    def tasks(self):
        rows = self.rows()
        return None if rows is None else [row["title"] for row in rows]

    def rows(self):
        # A reminder is still to come while its minute is set and it has not been nudged: a task
        # added with a time already past keeps its minute, marked as nudged, or none at all.
        return self.sql("SELECT title, scheduled_minute AS minute, scheduled_nudged AS nudged FROM tasks "
                        "ORDER BY id;", json_mode=True)

    def press(self, *keys) -> None:
        """Presses keys (xdotool names; "ctrl+t" for Control-T) one after another, and counts them."""
        for key in keys:
            for name in key.split("+"):
                self.own_presses[self.keymap.code({"ctrl": "Control_L", "alt": "Alt_L"}.get(name, name))] += 1
            xdotool("key", key)

    def got(self, which: str) -> bytes:
        try:
            return self.recorded[which].read_bytes()
        except OSError:
            return b""

    def focus_is(self, which: str) -> bool:
        return focused_window() == self.window[which]

    def field_is_open(self) -> bool:
        # Found by its name: the keyboard is not with it while a title typed before it showed goes to it.
        return bool(self.window_of("brindo add a task"))

    def field_has_keyboard(self) -> bool:
        field_window = self.window_of("brindo add a task")
        return bool(field_window) and focused_window() == field_window

    def settings_window(self) -> str:
        # brindo's settings window has the program's bare name for a title.
        return self.window_of("brindo")

    def settings_have_keyboard(self) -> bool:
        window = self.settings_window()
        return bool(window) and focused_window() == window

    def recording_window(self, window: str) -> Optional[str]:
        return next((which for which, id_ in self.window.items() if id_ == window), None)

    def field_is_closed(self) -> bool:
        return not self.field_is_open()

    def activate(self, which: str) -> bool:
        # --sync waits without end if the window manager refuses.
        xdotool("windowactivate", "--sync", self.window[which], timeout=5)
        return self.focus_is(which)

    def window_of(self, title: str) -> str:
        out = xdotool("search", "--onlyvisible", "--name", f"^{title}$")
        return out.split()[0] if out else ""

    def geometry(self, window: str) -> dict:
        out = xdotool("getwindowgeometry", "--shell", window)
        return {k: int(v) for k, v in re.findall(r"^(\w+)=(-?\d+)$", out, re.M)}

    def brindo_windows(self) -> list:
        found = []
        for window in xdotool("search", "--onlyvisible", "--class", "brindo").split():
            g = self.geometry(window)
            if g:
                found.append((window, g))
        return found

    def character(self):
        for window, g in self.brindo_windows():
            if g.get("Y") == 0 and 20 <= g.get("HEIGHT", 0) <= 60:
                return window, g
        return None

    def centred_at_top(self) -> bool:
        found = self.character()
        if not found:
            return False
        _, g = found
        out = xdotool("getdisplaygeometry").split()
        width = int(out[0]) if out else 1920
        return abs(g["X"] + g["WIDTH"] // 2 - width // 2) <= 2

    def tour_card(self) -> str:
        return self.window_of("brindo tour")

    def tour_seen(self) -> bool:
        return self.sql("SELECT value FROM settings WHERE key = 'tour.seen';") == "yes"

    # -- setting up -----------------------------------------------------

    def start_xterm(self, which: str) -> bool:
        title = f"brindo-scenario-{which}-{self.work.name}"
        self.recorded[which].write_bytes(b"")
        with open(self.work / f"xterm-{which}.log", "wb") as out:
            self.xterms[which] = PROCESSES.start(
                # Sent events too: a title sent to the wrong window is recorded like a typed one.
                ["xterm", "-xrm", "XTerm*allowSendEvents: true", "-title", title, "-geometry", GEOMETRY[which],
                 "-e", "sh", "-c",
                 'stty raw -echo && exec cat >"$0"', str(self.recorded[which])],
                env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        if not eventually(10, lambda: bool(self.window_of(title))):
            return False
        self.window[which] = self.window_of(title)
        self.windows.known[self.window[which]] = WINDOW_NAMES[which]
        return True

    def start_brindo(self) -> None:
        # Run as root, brindo goes without root's power to pass file modes, so
        # that a read-only data folder makes its saves fail.
        as_a_user = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] if os.getuid() == 0 else []
        env = dict(self.env)
        if self.scenario.ime:
            env.update(QT_IM_MODULE="ibus", DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        with open(self.work / "brindo.log", "ab") as out:
            self.brindo = PROCESSES.start(as_a_user + [self.options.bin], env=env, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=subprocess.STDOUT)

    def start_ime(self) -> Optional[str]:
        """A session bus and IBus with latn-post on it, for brindo alone; why not, if not."""
        self.bus = PROCESSES.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = []
        reader = threading.Thread(target=lambda: address.append(self.bus.stdout.readline().decode().strip()),
                                  daemon=True)
        reader.start()
        reader.join(10)
        if not address or not address[0]:
            return "the session bus for IBus did not start"
        self.bus_address = address[0]
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        with open(self.work / "ibus.log", "ab") as out:
            self.ime_daemon = PROCESSES.start(["ibus-daemon", "--panel=disable", "--single", "--replace"], env=env,
                                              stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

        def ready() -> bool:
            # Setting the engine answers 1 even when it took: what counts is the engine read back.
            PROCESSES.run(["ibus", "engine", IME_ENGINE], env=env)
            _, engine = PROCESSES.run(["ibus", "engine"], env=env)
            return engine.strip() == IME_ENGINE

        if not eventually(60, ready, every=0.5):
            return f"IBus did not take the {IME_ENGINE} engine within 60 s"
        return None

    def end_ime(self) -> None:
        PROCESSES.end([self.ime_daemon])
        if self.bus is not None and self.bus.stdout:
            self.bus.stdout.close()
        PROCESSES.end([self.bus])

    def close_tour(self) -> bool:
        def card_at_rest():
            card = self.tour_card()
            if not card:
                return False
            before = self.geometry(card)
            time.sleep(0.3)
            return before == self.geometry(card)

        def close():
            card = self.tour_card()
            # The close cross sits at the card's top right, inside its shadow margin.
            if card:
                xdotool("mousemove", "--window", card, 370, 78, "click", 1)
            xdotool("mousemove", 200, 800)
            return eventually(3, self.tour_seen)

        eventually(10, lambda: bool(self.tour_card())) and eventually(5, card_at_rest)
        return eventually(10, close) and eventually(5, lambda: not self.tour_card())

    def set_layout(self, layout: list) -> bool:
        status, _ = PROCESSES.run(["setxkbmap", *layout])
        _, query = PROCESSES.run(["setxkbmap", "-query"])
        found = dict(re.findall(r"^(\w+):\s*(\S*)", query, re.M))
        wanted = {"layout": layout[0], "variant": layout[layout.index("-variant") + 1] if "-variant" in layout else ""}
        return status == 0 and all(found.get(k, "") == v for k, v in wanted.items())

    def set_up(self) -> Optional[str]:
        """Two recording windows, brindo beside them, the terminal in front; why not, if not."""
        xdotool("mousemove", 200, 800)
        if self.scenario.layout:
            # Before anything starts, as a user's layout is.
            self.layout_set = True
            if not self.set_layout(LAYOUTS[self.scenario.layout]):
                return f"the keyboard layout could not be set to {self.scenario.layout}"
        if self.scenario.ime:
            problem = self.start_ime()
            if problem:
                return problem
        if not self.start_xterm("other") or not self.start_xterm("terminal"):
            return "a recording window did not show"
        if not eventually(10, lambda: self.activate("terminal")):
            return "the terminal did not get the keyboard"
        self.start_brindo()
        if not eventually(30, self.centred_at_top):
            return "brindo's character did not show at the top centre"
        if not self.close_tour():
            return "the tour card did not close"
        if not eventually(10, lambda: self.activate("terminal")):
            return "the terminal did not get the keyboard back after the tour"
        if not eventually(5, no_key_down):
            return "a key was down before the burst"
        if self.got("terminal") or self.got("other"):
            return "the recording windows got bytes before the burst"
        self.keymap = Keymap()
        if None in (self.keymap.shift, self.keymap.control):
            return "the keyboard table has no Shift or Control"
        if not self.watch_keys():
            return "the X server's key presses could not be watched"
        return None

    def watch_keys(self) -> bool:
        """Hears every key press the X server takes in, from xdotool or anyone else; true once it hears."""
        # Line by line, so that nothing waits in a buffer when it ends.
        self.key_watcher = PROCESSES.start(["stdbuf", "-oL", "xinput", "test-xi2", "--root"], env=self.env,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL)

        def read():
            press = False
            for line in self.key_watcher.stdout:
                text = line.decode(errors="replace").strip()
                if text.startswith("EVENT type"):
                    self.heard.set()
                    # Raw presses: once for each press, none for the server's own repeats.
                    press = "(RawKeyPress)" in text
                elif press and text.startswith("detail:"):
                    with self.key_lock:
                        self.pressed.append((self.at(), int(text.split()[1])))
                    press = False

        threading.Thread(target=read, daemon=True).start()

        def nudge():
            # A pointer's move is heard too, and presses nothing.
            xdotool("mousemove", 201, 800)
            xdotool("mousemove", 200, 800)
            return self.heard.wait(0.5)

        return eventually(10, nudge)

    def end_key_watch(self) -> None:
        if self.key_watcher is not None and self.key_watcher.poll() is None:
            # Whatever the server took in just before is read first.
            time.sleep(0.3)
        PROCESSES.end([self.key_watcher])

    # -- storage conditions ---------------------------------------------

    def database_locked(self) -> bool:
        status, _ = PROCESSES.run(["sqlite3", "-batch", "-cmd", ".timeout 0", str(self.db),
                                   "SELECT count(*) FROM sqlite_master;"], env=self.env)
        return status != 0

    def hold(self) -> bool:
        """Another program holds the database in a transaction of its own; true once proven."""
        self.holder = PROCESSES.start(["sqlite3", "-batch", "-bail", "-cmd", ".timeout 10000", str(self.db)],
                                      env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)

        def read():
            for line in self.holder.stdout:
                self.holder_out.append(line.decode(errors="replace").rstrip("\n"))

        threading.Thread(target=read, daemon=True).start()
        self.holder.stdin.write(b"BEGIN EXCLUSIVE;\nSELECT 'held';\n")
        self.holder.stdin.flush()
        return (eventually(15, lambda: "held" in self.holder_out) and self.holder.poll() is None
                and self.database_locked())

    def let_go(self) -> None:
        # From the timer's thread or at the end, whichever comes first.
        with self.holder_lock:
            holder = self.holder
            if holder is None or holder.stdin.closed:
                return
            try:
                holder.stdin.write(b"COMMIT;\n")
                holder.stdin.close()
            except (BrokenPipeError, ValueError):
                pass
        self.event("the other program lets go of the database")

    def let_go_at(self, seconds: float) -> None:
        timer = threading.Timer(max(0.0, seconds), self.let_go)
        timer.daemon = True
        self.timers.append(timer)
        timer.start()

    def end_hold(self) -> None:
        if self.holder is None:
            return
        self.let_go()
        if not eventually(10, lambda: self.holder.poll() is not None):
            self.notes.append("the other program did not end once it let go; it was ended")
        PROCESSES.end([self.holder])

    def open_folder(self) -> None:
        if self.folder.is_dir():
            os.chmod(self.folder, 0o755)

    # -- watching -------------------------------------------------------

    def watch(self) -> None:
        """Writes down when bytes arrive in each window and where the keyboard is."""
        sizes = {which: 0 for which in self.recorded}
        focus, next_focus = None, 0.0
        while not self.stop_watching.is_set():
            for which in self.recorded:
                data = self.got(which)
                if len(data) > sizes[which]:
                    self.event(f"{WINDOW_NAMES[which]} gets {data[sizes[which]:]!r}")
                    sizes[which] = len(data)
                    self.arrivals[which].append((self.at(), len(data)))
            if time.monotonic() >= next_focus:
                now = focused_window()
                if now != focus:
                    focus = now
                    name = next((WINDOW_NAMES[w] for w, i in self.window.items() if i == now), None)
                    self.event(f"the keyboard is with {name or self.windows.name(now)}")
                next_focus = time.monotonic() + 0.15
            self.stop_watching.wait(0.05)

    # -- the burst ------------------------------------------------------

    def burst(self) -> None:
        scenario = self.scenario
        steps = plan(scenario)
        if scenario.storage in ("short lock", "long lock"):
            if not self.hold():
                raise SetUpError("the other program could not be seen holding the database")
        if scenario.storage == "read-only":
            os.chmod(self.folder, 0o555)
            if self.folder.stat().st_mode & 0o777 != 0o555:
                raise SetUpError("the data folder could not be made read-only")
        self.started = time.monotonic()
        self.watcher = threading.Thread(target=self.watch, daemon=True)
        self.watcher.start()
        if scenario.lock_seconds:
            self.event("another program holds the database")
            self.let_go_at(scenario.lock_seconds)
        if scenario.storage == "read-only":
            self.event("the data folder is read-only")
        for step in steps:
            if isinstance(step, ClickStep):
                self.click(step)
                continue
            if isinstance(step, LeaveStep):
                self.leave(step)
                continue
            if isinstance(step, IntoStep):
                self.into(step)
                continue
            if isinstance(step, GoneStep):
                self.go(step)
                continue
            if isinstance(step, FieldStep):
                self.wait_for_field(step.add, "the checker waits for it (IBus)")
                continue
            if isinstance(step, LandStep):
                self.land(step)
                continue
            began = self.at()
            if self.options.shots:
                for offset, name in step.shots:
                    self.shot_later(offset, f"{began + offset:07.3f}-{name}")
            status, _ = PROCESSES.run(["xdotool", *step.args], timeout=step.seconds + 60)
            ended = self.at()
            self.event(f"xdotool {began:.3f}-{ended:.3f} s (drawn {step.seconds:.3f} s): " + ", ".join(step.text))
            if status != 0:
                self.failures.append(f"the checker could not type everything: xdotool ended with {status} "
                                     f"at {ended:.3f} s")
            # Where each drawn moment fell, about: xdotool ran a little slower or faster throughout.
            stretch = (ended - began) / step.seconds if step.seconds > 0 else 1.0
            for offset, number in step.typed_on:
                self.typed_at[number] = began + offset * stretch
            for offset, label in step.marks:
                self.timeline.append((began + offset * stretch, f"  about then: {label}"))
        if scenario.storage == "read-only":
            self.open_folder()
            self.event("the data folder is writable again")

    def click(self, step: ClickStep) -> None:
        target = step.click.target
        g = self.geometry(self.window[target])
        x = g["X"] + int(g["WIDTH"] * step.click.fx)
        y = g["Y"] + int(g["HEIGHT"] * step.click.fy)
        began = self.at()
        xdotool("mousemove", x, y, "click", 1)
        proven = eventually(5, lambda: self.focus_is(target), every=0.02)
        self.event(f"click on {WINDOW_NAMES[target]} at {x},{y} ({began:.3f} s); the keyboard "
                   + ("is with it" if proven else "did not go to it within 5 s"))
        if not proven:
            self.failures.append(f"the click on {WINDOW_NAMES[target]} after add {step.add} did not give it the "
                                 f"keyboard within 5 s (it was with {self.windows.name(focused_window())})")
        self.user_window = target

    def keyboard_lands(self, seconds: float) -> Optional[str]:
        """The recording window the keyboard settles with (the same for 0.3 s) within `seconds`; None if none."""
        seen = {"window": None, "since": 0.0}

        def settled() -> bool:
            which = self.recording_window(focused_window())
            if which != seen["window"]:
                seen["window"], seen["since"] = which, time.monotonic()
            return which is not None and time.monotonic() - seen["since"] >= 0.3

        return seen["window"] if eventually(seconds, settled, every=0.05) else None

    def wait_for_field(self, number: int, why: str) -> bool:
        # A field waits for the saves of the adds before it, each up to 5 s.
        waited = self.at()
        shown = eventually(40, self.field_has_keyboard, every=0.02)
        self.event(f"add {number}: the field " + (f"shows, with the keyboard ({why})" if shown else
                   f"has not shown with the keyboard 40 s after {waited:.3f} s (open: {self.field_is_open()}, "
                   f"the keyboard with {self.windows.name(focused_window())})"))
        if not shown:
            self.failures.append(f"6. add {number}: the field did not show with the keyboard within 40 s "
                                 f"(the keyboard was with {self.windows.name(focused_window())})")
        return shown

    def into(self, step: IntoStep) -> None:
        """The user goes into the window that is to go, before the add's Control-T."""
        number, which = step.add, step.gone.which
        if which == "third":
            # A new terminal the user opens, which takes the keyboard as it shows.
            if not self.start_xterm("third"):
                raise SetUpError(f"the third recording window did not show before add {number}")
            if not eventually(10, lambda: self.activate("third")):
                raise SetUpError(f"the third recording window did not get the keyboard before add {number}")
            self.event(f"add {number}: a third recording window opens, with the keyboard")
        elif self.user_window != "terminal":
            self.click(ClickStep(Click(0, "terminal", 0.5, 0.5), number))
        self.user_window = which

    def go(self, step: GoneStep) -> None:
        """Once the field shows, the window the user was in goes."""
        gone, number = step.gone, step.add
        self.wait_for_field(number, "the window the user was in is to go")
        xterm, window = self.xterms[gone.which], self.window[gone.which]
        if gone.how == "kill":
            xterm.kill()
        elif gone.how == "ends":
            children = child_processes(xterm.pid)
            if not children:
                self.failures.append(f"add {number}: the command of {WINDOW_NAMES[gone.which]} could not be found")
            for child in children:
                try:
                    os.kill(child, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        else:
            xdotool("windowunmap", window)
        self.gone.add(gone.which)
        self.event(f"add {number}: {WINDOW_NAMES[gone.which]} {GOING[gone.how]}")

        def went() -> bool:
            return not self.window_of(f"brindo-scenario-{gone.which}-{self.work.name}")

        # Watched beside the typing, which goes straight on.
        def watch_it_go():
            if not eventually(5, went):
                self.failures.append(f"add {number}: {WINDOW_NAMES[gone.which]} was still there 5 s after it was "
                                     f"to go ({gone.how})")

        threading.Thread(target=watch_it_go, daemon=True).start()

    def land(self, step: LandStep) -> None:
        """Where the keys typed on after the closing key went: the focus, read once it stays put."""
        number = step.add
        began = time.monotonic()
        landed = self.keyboard_lands(5)
        if landed in self.gone:
            landed = None
        if landed is None:
            self.failures.append(f"2. add {number}: after the window the user was in went, the keys typed on "
                                 f"after the closing key went to no window of the desktop's (the keyboard was with "
                                 f"{self.windows.name(focused_window())})")
            landed = "nowhere"
        self.event(f"add {number}: the keys typed on went to " + WINDOW_NAMES.get(landed, "no window"))
        self.landed[number] = landed
        self.user_window = landed
        if landed == "nowhere":
            # The user goes to a window that is left, by hand.
            for which in self.recorded:
                if which not in self.gone and self.activate(which):
                    self.user_window = which
                    break
        left = step.rest - (time.monotonic() - began)
        if left > 0:
            time.sleep(left)

    def leave(self, step: LeaveStep) -> None:
        """Leaves add N's title for another window once its field shows: where the keyboard goes is seen."""
        leave, number = step.leave, step.add
        # A field waits for the saves of the adds before it, each up to 5 s.
        waited = self.at()
        shown = eventually(40, self.field_has_keyboard, every=0.02)
        self.event(f"add {number}: the field " + ("shows, with the keyboard" if shown else
                   f"has not shown with the keyboard 40 s after {waited:.3f} s (open: {self.field_is_open()}, "
                   f"the keyboard with {self.windows.name(focused_window())})"))
        if not shown:
            self.failures.append(f"6. add {number}: the field did not show with the keyboard within 40 s "
                                 f"(the keyboard was with {self.windows.name(focused_window())})")
        began = self.at()
        landed, what = None, ""
        if leave.how == "click":
            target = self.user_window if leave.back else OTHER[self.user_window]
            g = self.geometry(self.window[target])
            x, y = g["X"] + int(g["WIDTH"] * leave.fx), g["Y"] + int(g["HEIGHT"] * leave.fy)
            xdotool("mousemove", x, y, "click", 1)
            what = f"the click on {WINDOW_NAMES[target]} at {x},{y}"
            if eventually(5, lambda: self.focus_is(target), every=0.02):
                landed = target
            else:
                self.failures.append(f"6. add {number}: {what} did not give it the keyboard within 5 s "
                                     f"(it was with {self.windows.name(focused_window())})")
        elif leave.how == "alt-tab":
            xdotool("key", "alt+Tab")
            what = "Alt-Tab"
            landed = self.keyboard_lands(5)
            if landed is None:
                self.failures.append(f"6. add {number}: after Alt-Tab the keyboard went to no recording window "
                                     f"within 5 s (it was with {self.windows.name(focused_window())})")
        else:
            xdotool("key", "ctrl+comma")
            what = "Control-comma"
            if eventually(10, self.settings_have_keyboard, every=0.02):
                self.event(f"add {number}: the settings window has the keyboard ({self.at():.3f} s)")
                typed = self.at()
                PROCESSES.run(["xdotool", *[a for character, ms in leave.keys for a in type_one(character, ms)]],
                              timeout=30)
                self.event(f"add {number}: types \"{''.join(c for c, _ in leave.keys)}\" in the settings window "
                           f"({typed:.3f}-{self.at():.3f} s), {SETTINGS_CLOSE[leave.close]}")
                xdotool("key", leave.close)
            else:
                self.failures.append(f"6. add {number}: Control-comma from the field did not give the settings "
                                     f"window the keyboard within 10 s (it was with "
                                     f"{self.windows.name(focused_window())})")
                # Typed nowhere else: Alt-F4 would close whatever has the keyboard.
                settings = self.settings_window()
                if settings:
                    xdotool("windowactivate", "--sync", settings, timeout=5)
                    self.press("Escape")
            if not eventually(5, lambda: not self.settings_window()):
                self.failures.append(f"6. add {number}: {SETTINGS_CLOSE[leave.close]} did not close the settings "
                                     f"window within 5 s")
            landed = self.keyboard_lands(5)
            if landed is None:
                self.failures.append(f"6. add {number}: once the settings window closed the keyboard went to no "
                                     f"recording window within 5 s (it was with "
                                     f"{self.windows.name(focused_window())})")
        if not eventually(5, self.field_is_closed):
            self.failures.append(f"6. add {number}: the field was still open 5 s after {what}")
        self.event(f"add {number}: {what} ({began:.3f} s); the keyboard is with "
                   + (WINDOW_NAMES[landed] if landed else self.windows.name(focused_window())))
        if landed is None:
            # The user goes back to where they were, by hand.
            self.activate(self.user_window)
            landed = self.user_window
        self.landed[number] = landed
        self.user_window = landed

    # -- settling and taking kept texts back ----------------------------

    def settle(self) -> None:
        if self.holder is not None:
            if not eventually(self.scenario.lock_seconds + 20, lambda: self.holder.poll() is not None):
                self.notes.append("the other program still held the database long after its time")
            self.end_hold()
        quiet_since, last = time.monotonic(), None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = (*(len(self.got(which)) for which in self.recorded), focused_window(), no_key_down())
            if state != last:
                quiet_since, last = time.monotonic(), state
            elif state[-1] and time.monotonic() - quiet_since >= QUIET_SECONDS:
                self.event("brindo has settled")
                break
            time.sleep(0.1)
        else:
            self.notes.append("brindo did not settle within 60 s (bytes kept arriving, the focus moved or a key stayed down)")
        self.settled_focus = focused_window()
        self.field_open = self.field_is_open()
        self.rows_settled = self.rows()
        # Read before the take-back, whose Control-T would let go of a Control left down; what is left down
        # goes up first, so that the take-back presses what it means to.
        self.left_settled = x_state()
        if state_problems(self.left_settled):
            release_keys(self.left_settled)
            # Its presses of Caps Lock or Num Lock are the checker's own.
            for bit, name in ((0x02, "Caps_Lock"), (0x10, "Num_Lock")):
                if self.left_settled and self.left_settled["locked"] & bit:
                    self.own_presses[self.keymap.code(name)] += 1

    def take_back(self) -> None:
        wanted = [add.title for add in self.scenario.adds if add.kept]

        def missing():
            rows = self.tasks() or []
            return [t for t in wanted if t not in rows]

        rounds, bound = 0, len(wanted) + 2
        if self.field_is_open():
            self.shot("settled-field-open")
            before = self.tasks()
            self.press("Return")
            rounds += 1
            eventually(5, self.field_is_closed)
            eventually(3, lambda: self.tasks() != before)
            self.event(f"take-back: Return in the open field; stored now: {self.tasks()}")
        while missing() and rounds < bound:
            rounds += 1
            before = self.tasks()
            if not eventually(5, self.field_is_closed):
                self.notes.append(f"take-back {rounds}: the add field stayed open")
                break
            self.press("ctrl+t")
            if not eventually(5, self.field_is_open):
                self.notes.append(f"take-back {rounds}: Control-T opened no field")
                break
            # A look at the field: the kept text, and why it was not added, under it.
            time.sleep(1.0)
            self.shot(f"take-back-{rounds}")
            self.press("Return")
            closed = eventually(5, self.field_is_closed)
            stored = eventually(3, lambda: self.tasks() != before)
            self.event(f"take-back {rounds}: Control-T, Return; the field "
                       + ("closed" if closed else "stayed open") + f"; stored now: {self.tasks()}")
            if not stored:
                self.notes.append(f"take-back {rounds}: Control-T and Return stored nothing")
                break
        # Whatever the take-back's own keys set off has arrived; no key is waited for.
        time.sleep(1.0)

    # -- the rule -------------------------------------------------------

    def judge(self) -> None:
        # The keyboard as brindo left it, as the scenario leaves it, and again a while later.
        left = [("once brindo had settled, before the take-back", self.left_settled),
                ("once the scenario was over", x_state())]
        time.sleep(2.0)
        left.append(("2 s later", x_state()))
        self.end_key_watch()
        if self.brindo.poll() is not None:
            self.failures.append(f"brindo ended during the scenario, with status {self.brindo.returncode}"
                                 " (its log is kept)")
        titles = [add.title for add in self.scenario.adds]
        keys, last = expected_keys(self.scenario, self.landed)
        for which in self.recorded:
            mine = [k for k in keys if k.window == which]
            expected = "".join(k.character for k in mine)
            found = self.got(which).decode("utf-8", errors="replace")
            if found != expected:
                self.failures.append(
                    f"1. {WINDOW_NAMES[which]}: expected {expected!r}, found {found!r}\n"
                    + describe_bytes(expected, found, mine, self.scenario, keys, which))
            else:
                late = self.late(which, keys)
                if late:
                    self.failures.append(f"1. {WINDOW_NAMES[which]} got its keys late: {late}")
        if self.field_open:
            self.failures.append("2. the add field was still open once brindo had settled (a closing key closes it)")
        elif last not in self.window:
            # The keyboard went nowhere after a window went: told as it was seen.
            pass
        elif self.settled_focus != self.window[last]:
            self.failures.append(f"2. once brindo had settled the keyboard was with "
                                 f"{self.windows.name(self.settled_focus)}, not with {WINDOW_NAMES[last]} where "
                                 f"the user was last")
        self.judge_stored(titles, keys)
        self.judge_presses()
        for when, state in left:
            problems = state_problems(state)
            if problems:
                self.failures.append(f"5. {when}: " + "; ".join(problems))
        release_keys(left[-1][1])

    def late(self, which: str, keys: list) -> str:
        """The first key typed on into a window that came there a while after it was typed; "" if none."""
        count = 0
        for number, key in enumerate(keys):
            if key.window != which:
                continue
            count += 1
            typed = self.typed_at.get(number)
            if typed is None:
                continue
            arrived = next((t for t, size in self.arrivals[which] if size >= count), None)
            if arrived is None or arrived > typed + AT_ONCE_SECONDS:
                return (f"\"{key.character}\", key {count} of its keys (typed on after the closing key of add "
                        f"{key.add}), typed at about {typed:.3f} s, came only at "
                        + (f"{arrived:.3f} s" if arrived is not None else "no time seen")
                        + f", more than {AT_ONCE_SECONDS:.1f} s later")
        return ""

    def judge_stored(self, titles: list, keys: list) -> None:
        rows = self.rows()
        if rows is None:
            self.failures.append("3. the tasks could not be read")
            return
        stored = [row["title"] for row in rows]
        settled = [row["title"] for row in self.rows_settled or []]
        problems = []
        for number, add in enumerate(self.scenario.adds, 1):
            count = stored.count(add.title)
            if add.kept and count != 1:
                problems.append(f"add {number} (\"{add.typed}\", {add.closing_text()}) is stored {count} times")
            if add.leave:
                count = sum(title in (add.title, add.entered) for title in stored)
                if count:
                    problems.append(f"add {number} (\"{add.entered}\", {add.closing_text()}) is stored "
                                    f"{count} times")
            elif not add.kept and count:
                problems.append(f"add {number} (\"{add.typed}\", Escape) is stored {count} times")
            if add.kept and add.when and add.title in settled:
                problems.append(f"add {number} (\"{add.typed}\") was stored before it was taken back, though its "
                                f"time had passed")
        typed = "".join(k.character for k in keys)
        known = titles + [add.entered for add in self.scenario.adds if add.leave]
        in_settings = [typed_in_settings(add) for add in self.scenario.adds if add.leave]
        for row in rows:
            if any(add.leave and row["title"] in (add.title, add.entered) for add in self.scenario.adds):
                continue
            if row["title"] not in titles:
                problems.append(f"a task that is no title is stored: {row['title']!r} "
                                f"({explain_row(row['title'], known, typed, [k for k in in_settings if k])})")
            elif row["minute"] is not None and not row["nudged"]:
                hour, minute = divmod(row["minute"], 60)
                problems.append(f"\"{row['title']}\" is stored with a reminder still to come at "
                                f"{hour:02d}:{minute:02d}")
        if problems:
            wanted = [add.title for add in self.scenario.adds if add.kept]
            self.failures.append(f"3. expected stored once each, without a reminder: {wanted}, found {stored}\n"
                                 + "\n".join(f"     - {p}" for p in problems))

    def judge_presses(self) -> None:
        with self.key_lock:
            pressed = list(self.pressed)
        # How long after each Control-T the next key came, as the server's record has it: a first key drawn
        # late is still before a kept text could be seen (shown 0.22 s after the press, seen 0.25 s later).
        for (_, before), (at, code), (then, _) in zip(pressed, pressed[1:], pressed[2:]):
            if before == self.keymap.control and code == self.keymap.code("t"):
                self.timeline.append((at, f"  the key after this Control-T came {then - at:.3f} s after it"))
        seen = collections.Counter(code for _, code in pressed)
        made = burst_presses(self.scenario, self.keymap) + self.own_presses
        extra = seen - made
        if extra:
            when = ", ".join(f"{t:.3f} s" for t, code in pressed if code in extra)
            self.failures.append(
                "4. the X server took in key presses the checker did not make (brindo typed them): "
                + ", ".join(f"{self.keymap.name(code)} x{count}" for code, count in extra.items())
                + f" (presses of those keys came at {when})")
        unheard = made - seen
        if unheard:
            self.notes.append("the X server's record lacks presses the checker made: "
                              + ", ".join(f"{self.keymap.name(c)} x{n}" for c, n in unheard.items()))

    # -- the end --------------------------------------------------------

    def stop_brindo(self) -> None:
        if self.brindo is not None:
            PROCESSES.end([self.brindo])

    def tear_down(self) -> None:
        for timer in self.timers:
            timer.cancel()
        self.stop_watching.set()
        if self.watcher is not None:
            self.watcher.join(timeout=5)
        self.end_hold()
        self.end_key_watch()
        self.stop_brindo()
        self.end_ime()
        PROCESSES.end(list(self.xterms.values()))
        if self.layout_set and not self.set_layout(PLAIN_LAYOUT):
            self.failures.append("the keyboard layout could not be set back to plain US")
        for pid, name in with_home(str(self.home)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                continue
            if name == "brindo":
                self.failures.append(f"brindo {pid} was left running")
        self.open_folder()

    def keep_artefacts(self, report: str) -> Path:
        folder = Path(self.options.artefacts) / f"seed-{self.scenario.seed}"
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True)
        for path in list(self.shots.glob("*.png")) + [self.work / "brindo.log", *self.recorded.values()]:
            if path.exists():
                shutil.copy(path, folder / path.name)
        if self.db.exists():
            shutil.copy(self.db, folder / "brindo.sqlite")
        (folder / "report.txt").write_text(report + "\n")
        return folder

    def remove(self) -> None:
        self.open_folder()
        shutil.rmtree(self.work, ignore_errors=True)


class SetUpError(Exception):
    pass


def child_processes(pid: int) -> list:
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The parent's pid follows the command's name, which stands in brackets.
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            children.append(int(entry))
    return children


def typed_in_settings(add: Add) -> str:
    return "".join(c for c, _ in add.leave.keys) if add.leave else ""


def describe_bytes(expected: str, found: str, mine: list, scenario: Scenario, keys: list, which: str) -> str:
    """What differs, piece by piece, and what the pieces are."""
    lines = []
    everything = "".join(k.character for k in keys)
    titles = [add.title for add in scenario.adds] + [add.entered for add in scenario.adds if add.leave]
    in_settings = [typed_in_settings(add) for add in scenario.adds if add.leave and add.leave.keys]
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, expected, found, autojunk=False).get_opcodes():
        if op == "equal":
            continue
        if i2 > i1:
            adds = sorted({mine[i].add for i in range(i1, i2)})
            lines.append(f"     - missing {expected[i1:i2]!r}, typed on after the closing key of add(s) "
                         f"{', '.join(map(str, adds))}")
        if j2 > j1:
            piece = found[j1:j2]
            what = []
            for title in titles:
                if title in piece or (len(piece) >= 3 and piece.strip("\r\x1b") in title):
                    what.append(f"title \"{title}\"")
            if "\r" in piece:
                what.append(f"{piece.count(chr(13))} \\r (Return or keypad Enter)")
            if "\x1b" in piece:
                what.append("Escape")
            plain = re.sub(r"[\r\x1b]", "", piece)
            elsewhere = "".join(k.character for k in keys if k not in mine)
            if plain and not what and any(plain in typed for typed in in_settings):
                what.append("keys typed in the settings window")
            if plain and not what and plain in everything:
                # A lone key could be anyone's; a run names where it was typed.
                if len(plain) >= 2 and plain in elsewhere:
                    other = WINDOW_NAMES["other" if which == "terminal" else "terminal"]
                    what.append(f"keys typed on while the user was in {other}")
                elif len(plain) >= 2 and found.count(plain) > expected.count(plain):
                    what.append("typed-on keys again")
                else:
                    what.append("typed-on keys")
            lines.append(f"     - extra {piece!r} after {found[:j1][-12:]!r}" + (f": {', '.join(what)}" if what else ""))
    return "\n".join(lines)


def explain_row(row: str, titles: list, typed: str, in_settings: Optional[list] = None) -> str:
    """The row's pieces in order: titles, and what lies between them."""
    taken = [False] * len(row)
    found = []
    for title in sorted(titles, key=len, reverse=True):
        start = row.find(title)
        while start >= 0:
            if not any(taken[start:start + len(title)]):
                found.append((start, start + len(title), f"title \"{title}\""))
                taken[start:start + len(title)] = [True] * len(title)
            start = row.find(title, start + 1)
    for match in re.finditer(r"[^\0]+", "".join("\0" if t else c for t, c in zip(taken, row))):
        piece = match.group()
        kind = ("typed-on keys" if piece in typed else
                "keys typed in the settings window" if any(piece in k for k in in_settings or []) else "other text")
        found.append((match.start(), match.end(), f"{kind} {piece!r}"))
    pieces = [text for _, _, text in sorted(found)]
    return " joined with ".join(pieces) if pieces else "empty"


# ---------------------------------------------------------------------------

def rerun_command(seed: int, options) -> str:
    command = ["python3", str(Path(__file__).resolve()), "--bin", str(Path(options.bin).resolve()),
               "--seed", str(seed)]
    if options.busy:
        command += ["--busy", str(options.busy)]
    return " ".join(shlex.quote(c) for c in command)


def run_scenario(seed: int, options, work_root: Path) -> bool:
    scenario = draw(seed)
    log(scenario.describe())
    run = Run(scenario, options, work_root)
    began = time.monotonic()
    problem = None
    try:
        problem = run.set_up()
        if problem is None:
            run.burst()
            run.settle()
            run.shot("settled")
            run.take_back()
            run.shot("final")
            run.judge()
    except SetUpError as error:
        problem = str(error)
    except BaseException:
        # Stopped: what it started ends, and its home goes, before the run ends.
        run.tear_down()
        run.remove()
        raise
    run.tear_down()
    if problem:
        run.failures.insert(0, f"the scenario could not be set up: {problem}")
    took = time.monotonic() - began
    happened = (["notes:"] + [f"  {n}" for n in run.notes] if run.notes else []) + \
        ["what happened (seconds from the first Control-T):"] + \
        [f"  {t:8.3f}  {text}" for t, text in sorted(run.timeline, key=lambda e: e[0])]
    if not run.failures:
        log(f"ok: seed {seed} ({took:.0f} s)")
        if options.verbose:
            log("\n".join(happened))
        run.remove()
        return True
    report = [f"FAILED: seed {seed} ({took:.0f} s)", scenario.describe(), "what was broken:"]
    report += [f"  {f}" for f in run.failures]
    report += happened
    report.append(f"rerun: {rerun_command(seed, options)}")
    folder = run.keep_artefacts("\n".join(report))
    report.append(f"artefacts: {folder}")
    log("\n".join(report))
    run.remove()
    return False


def main() -> int:
    parser = argparse.ArgumentParser(description="Seeded random scenarios of adds on the real brindo, under X.")
    parser.add_argument("--bin", default=str(ROOT / "build/test/app/brindo"), help="the brindo to run")
    parser.add_argument("--artefacts", default=None,
                        help="where a failing scenario's screenshots, log and bytes go "
                             "(build/test/e2e-artefacts/scenarios)")
    which = parser.add_mutually_exclusive_group()
    which.add_argument("--seed", type=int, help="one scenario")
    which.add_argument("--seeds", help="scenarios, as A,B,C")
    which.add_argument("--minutes", type=float, help="random seeds until this many minutes have passed")
    parser.add_argument("--busy", type=int, default=0, help="busy loops beside it, ended at the end")
    parser.add_argument("--keep-going", action="store_true", help="go on after a failing scenario")
    parser.add_argument("--shots", action="store_true",
                        help="screenshots during the burst too (each holds up the X server a little)")
    parser.add_argument("--verbose", action="store_true", help="print what happened in passing scenarios too")
    parser.add_argument("--draw", action="store_true", help="print the scenarios the seeds draw and run nothing")
    options = parser.parse_args()

    if options.seed is not None:
        seeds = [options.seed]
    elif options.seeds:
        seeds = [int(s) for s in options.seeds.split(",") if s.strip()]
    elif options.minutes is None:
        seeds = CI_SEEDS
    else:
        seeds = None
    if options.draw:
        for seed in seeds or [random.SystemRandom().randrange(1, 1_000_000) for _ in range(5)]:
            log(draw(seed).describe())
        return 0
    if not os.environ.get("DISPLAY"):
        log("FAILED: the scenarios need an X display (DISPLAY is not set)")
        return 1
    if not os.access(options.bin, os.X_OK):
        log(f"FAILED: no brindo to run at {options.bin}")
        return 1

    work_root = Path(os.environ.get("BRINDO_E2E_WORK") or os.environ.get("TMPDIR") or "/tmp")
    work_root.mkdir(parents=True, exist_ok=True)
    if not options.artefacts:
        options.artefacts = str(ROOT / "build/test/e2e-artefacts/scenarios")
    Path(options.artefacts).mkdir(parents=True, exist_ok=True)

    # Signals and the time limit end the run through the same clean-up.
    def stop(number, _frame):
        raise Stop(signal.Signals(number).name)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop)
    limit = os.environ.get("BRINDO_E2E_TIME_LIMIT")
    if limit:
        def out_of_time(_number, _frame):
            raise Stop(f"the time limit of {limit} s")

        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(int(float(limit)))

    busy_home = Path(tempfile.mkdtemp(prefix="e2e.", dir=work_root))
    atexit.register(PROCESSES.end_all)
    passed = failed = 0
    status = 0
    try:
        busy_env = dict(os.environ, HOME=str(busy_home))
        for _ in range(options.busy):
            PROCESSES.start(["sh", "-c", "while :; do :; done"], env=busy_env, stdin=subprocess.DEVNULL)
        if options.busy:
            log(f"{options.busy} busy loop(s) run beside it")
        log(f"brindo: {options.bin}; artefacts of failing scenarios: {options.artefacts}")
        began = time.monotonic()
        index = 0
        while True:
            if seeds is not None:
                if index >= len(seeds):
                    break
                seed = seeds[index]
            else:
                if time.monotonic() - began >= options.minutes * 60:
                    break
                seed = random.SystemRandom().randrange(1, 1_000_000)
                log(f"seed {seed}")
            index += 1
            if run_scenario(seed, options, work_root):
                passed += 1
            else:
                failed += 1
                if not options.keep_going:
                    break
        log(f"{index} scenario(s) in {time.monotonic() - began:.0f} s")
    except Stop as reason:
        log(f"FAILED: stopped by {reason}")
        status = 1
    finally:
        signal.alarm(0)
        # A second signal does not cut the clean-up short.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)
        PROCESSES.end_all()
        # A stop between a key's press and its release leaves it down for whatever runs next.
        release_keys(x_state())
        for pid, _ in with_home(str(busy_home)):
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(busy_home, ignore_errors=True)
    log(f"{passed} passed, {failed} failed")
    return 1 if failed or status else 0


if __name__ == "__main__":
    sys.exit(main())
