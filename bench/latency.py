#!/usr/bin/env python3
"""Key-press-to-pixels latency of real editor windows under Xvfb.

Run through latency.sh, which gives this script an X server, a session bus
and an accessibility bus; see the README in this folder.

For each editor and page the editor is run once with its accessibility
bridge on, to find where its buttons and text area are, then started afresh
with the bridge off; the page is opened through the editor's own Open dialog
(timed, with the growth of the resident memory), the cursor is put inside the
tag on line 2 (on the one-line page, inside a tag in the middle of its line)
and keys are sent through XTest, one sample at a time:

  - the time of the press is taken just before the request leaves;
  - a second process watches the X server's Damage events for the whole
    screen and stamps each batch as it arrives; this process reads back the
    damaged region of the text area and compares it with what was there before;
  - "first" is the first batch after the press that changed pixels of the
    text area, a change no wider than a text cursor (blinking) not counted;
  - the key is released once that change is seen;
  - "settled" is the last such change before the text area has stayed still
    for --settle-ms while the editor used almost no processor time: the
    verdict, since a key is answered only once its last change is on screen;
  - the edit is undone (Ctrl+Z), and the next sample starts only once the
    editor is idle again and its text area is back to the same pixels.

The floor is a bare X window of this script's own (a separate client) that
fills a rectangle on every key press, measured the same way.
"""
import argparse
import datetime
import glob
import json
import math
import multiprocessing
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import re
import time

import pyatspi
from Xlib import X, XK, display as xdisplay
from Xlib.ext import damage, xtest  # noqa: F401  (xtest adds the fake_input request)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from latency_pages import generated_page, one_line_page  # noqa: E402
import realwindow  # noqa: E402
from realwindow import (Failure, centre, extents, file_dialog, file_name_field, find,  # noqa: E402
                        start_program, stop_program, type_text, wait_for)

# A wait lasts 30 seconds unless told otherwise; a failed one raises Failure.
realwindow.configure(wait_timeout=30.0)

MEGABYTE = 1 << 20
PAGES = {"start": None, "1mb": MEGABYTE, "10mb": 10 * MEGABYTE, "1mb-1line": MEGABYTE,
         "100mb": 100 * MEGABYTE}
# Pages made whole into one line. An editor may refuse to edit such a line:
# that is recorded and the run goes on.
ONE_LINE_PAGES = {"1mb-1line"}
# Pages an editor may fail to open or edit in time; that too is recorded.
MAY_GIVE_UP = ONE_LINE_PAGES | {"100mb"}
WINDOW = (0, 0, 1450, 950)  # x, y, width, height of every editor's main window
# A change of the text area no wider than this and no taller than that is a
# text cursor blinking, not an answer to a key.
CARET_MAX_WIDTH, CARET_MAX_HEIGHT = 4, 60


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def ms(ns):
    return ns / 1e6


def log(*parts):
    print("latency:", *parts, file=sys.stderr, flush=True)


# --- the damage watcher (a process of its own) ----------------------------------

def watch_damage(conn):
    """Sends (time, x, y, width, height) batches, one per read, for every
    drawing on the screen."""
    d = xdisplay.Display()
    d.damage_query_version()
    root = d.screen().root
    root.damage_create(damage.DamageReportRawRectangles)
    d.sync()
    notify = d.extension_event.DamageNotify
    conn.send("ready")
    fd = d.fileno()
    while True:
        select.select([fd], [], [])
        t = now_ns()
        batch = []
        while d.pending_events():
            e = d.next_event()
            if e.type == notify:
                a = e.area
                batch.append((t, a.x, a.y, a.width, a.height))
        if batch:
            conn.send(batch)


# --- the screen, the keyboard and the mouse ---------------------------------------

class Screen:
    def __init__(self):
        self.d = xdisplay.Display()
        self.root = self.d.screen().root
        g = self.root.get_geometry()
        self.width, self.height = g.width, g.height

    def grab(self, x, y, w, h):
        return realwindow.grab((x, y, w, h), self.d)

    def keycode(self, name):
        keysym = XK.string_to_keysym(name)
        code = self.d.keysym_to_keycode(keysym)
        if not code:
            raise Failure("no key for " + name)
        return code, self.d.keycode_to_keysym(code, 0) != keysym

    def key(self, code, press):
        """Sends the key event; returns the time just before it leaves."""
        self.d.xtest_fake_input(X.KeyPress if press else X.KeyRelease, code)
        t = now_ns()
        self.d.flush()
        return t

    def tap(self, *names):
        """Presses the keys in turn and releases them in reverse order."""
        codes = [self.keycode(n)[0] for n in names]
        for c in codes:
            self.key(c, True)
        for c in reversed(codes):
            self.key(c, False)
        self.d.sync()

    def click(self, x, y, button=1):
        self.d.xtest_fake_input(X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.05)
        self.d.xtest_fake_input(X.ButtonPress, button)
        self.d.xtest_fake_input(X.ButtonRelease, button)
        self.d.sync()

    def move(self, x, y):
        self.d.xtest_fake_input(X.MotionNotify, x=x, y=y)
        self.d.sync()

    def windows_of(self, pid):
        """Mapped top-level windows whose _NET_WM_PID is `pid`."""
        atom = self.d.intern_atom("_NET_WM_PID")
        found = []
        for w in self.root.query_tree().children:
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                prop = w.get_full_property(atom, X.AnyPropertyType)
                if prop and prop.value and prop.value[0] == pid:
                    g = w.get_geometry()
                    found.append((g.width * g.height, w))
            except Exception:
                continue
        return [w for _, w in sorted(found, key=lambda p: -p[0])]


# --- processor time of a process ----------------------------------------------

def cpu_ns(pid):
    """Processor time wanted so far by all threads of `pid`: the time they
    ran plus the time they waited, runnable, for a processor. On a busy
    machine a thread that waits for its turn is not idle."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                ran, waited = f.read().split()[:2]
            total += int(ran) + int(waited)
        except (OSError, ValueError):
            pass
    return total


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


# --- the text area's pixels ---------------------------------------------------------

class Change:
    __slots__ = ("t", "kind", "box")

    def __init__(self, t, kind, box=None):
        self.t, self.kind, self.box = t, kind, box


def differing_box(old, stride, x, y, w, h, new):
    """Compares the rectangle (x, y, w, h) of `old` (rows of `stride` bytes)
    with `new`, copies `new` in, and returns the box (x0, y0, x1, y1) of the
    pixels whose colour changed, or None."""
    row = w * 4
    mask = int.from_bytes(b"\xff\xff\xff\x00" * w, "little")
    x0 = y0 = 1 << 30
    x1 = y1 = -1
    for i in range(h):
        o = (y + i) * stride + x * 4
        a = old[o:o + row]
        b = new[i * row:(i + 1) * row]
        if a == b:
            continue
        old[o:o + row] = b
        diff = (int.from_bytes(a, "little") ^ int.from_bytes(b, "little")) & mask
        if not diff:
            continue
        lo = ((diff & -diff).bit_length() - 1) // 32
        hi = (diff.bit_length() - 1) // 32
        x0, x1 = min(x0, x + lo), max(x1, x + hi)
        y0, y1 = min(y0, y + i), max(y1, y + i)
    return None if y1 < 0 else (x0, y0, x1, y1)


class TextArea:
    """The pixels of one rectangle of the screen, kept up to date from the
    damage batches, and the processor time of the process behind it."""

    def __init__(self, screen, conn, rect, pid):
        self.screen, self.conn, self.pid = screen, conn, pid
        x, y, w, h = rect
        x, y = max(0, x), max(0, y)
        w, h = min(w, screen.width - x), min(h, screen.height - y)
        self.rect = (x, y, w, h)
        self.stride = w * 4
        self.cpu = []  # (time, processor time) samples
        self.refresh()

    def refresh(self):
        self.drain()
        self.image = bytearray(self.screen.grab(*self.rect))

    def drain(self):
        while self.conn.poll(0):
            self.conn.recv()

    def snapshot(self):
        return bytes(self.image)

    def differs_from(self, picture):
        """The box where the current pixels differ from `picture`, a cursor's
        width ignored; None when they are the same."""
        copy = bytearray(picture)
        x, y, w, h = self.rect
        box = differing_box(copy, self.stride, 0, 0, w, h, bytes(self.image))
        if box and box[2] - box[0] < CARET_MAX_WIDTH and box[3] - box[1] < CARET_MAX_HEIGHT:
            return None
        return box

    def _check(self, batch):
        rx, ry, rw, rh = self.rect
        x0 = y0 = 1 << 30
        x1 = y1 = -1
        for _, x, y, w, h in batch:
            ix0, iy0 = max(x, rx), max(y, ry)
            ix1, iy1 = min(x + w, rx + rw), min(y + h, ry + rh)
            if ix0 < ix1 and iy0 < iy1:
                x0, y0, x1, y1 = min(x0, ix0), min(y0, iy0), max(x1, ix1), max(y1, iy1)
        if x1 < 0:
            return None
        t = batch[0][0]
        new = self.screen.grab(x0, y0, x1 - x0, y1 - y0)
        box = differing_box(self.image, self.stride, x0 - rx, y0 - ry, x1 - x0, y1 - y0, new)
        if box is None:
            return Change(t, "same")
        if box[2] - box[0] < CARET_MAX_WIDTH and box[3] - box[1] < CARET_MAX_HEIGHT:
            return Change(t, "cursor", box)
        return Change(t, "change", box)

    def pump(self, timeout):
        """Waits up to `timeout` seconds for damage; returns the changes seen."""
        out = []
        if self.conn.poll(timeout):
            while self.conn.poll(0):
                change = self._check(self.conn.recv())
                if change:
                    out.append(change)
        # Sampled every few milliseconds only: reading /proc for every thread
        # costs processor time the editor may want.
        t = now_ns()
        if not self.cpu or t - self.cpu[-1][0] >= 4_000_000:
            self.cpu.append((t, cpu_ns(self.pid)))
            if len(self.cpu) > 4000:
                del self.cpu[:2000]
        return out

    def cpu_share(self, window_ns):
        """Share of one processor the process wanted over the last
        `window_ns`; 1.0 while the samples do not reach back that far."""
        if not self.cpu:
            return 1.0
        t_end, c_end = self.cpu[-1]
        for t, c in reversed(self.cpu):
            if t_end - t >= window_ns:
                return (c_end - c) / (t_end - t)
        return 1.0

    def wait_still(self, quiet_ms, limit_s, busy_share=0.05, since=None):
        """Waits until the text area has not changed for `quiet_ms` while the
        process wanted at most `busy_share` of a processor. Returns the time of
        the last change (or `since`) and whether that happened in time."""
        quiet = int(quiet_ms * 1e6)
        start = now_ns()
        last = since if since is not None else start
        while True:
            for c in self.pump(0.005):
                if c.kind == "change":
                    last = max(last, c.t)
            t = now_ns()
            if t - last >= quiet and self.cpu_share(quiet) <= busy_share:
                return last, True
            if t - start > limit_s * 1e9:
                return last, False


# --- measuring -------------------------------------------------------------------

class Settings:
    def __init__(self, args):
        self.samples = args.samples
        self.warmup = args.warmup
        self.settle_ms = args.settle_ms
        self.idle_ms = args.idle_ms
        self.hold_ms = args.hold_ms
        self.timeout_s = args.timeout
        self.trace = args.trace
        self.accessible = args.accessible
        self.unsaved = args.unsaved
        self.find_bar = args.find_bar


def press_and_watch(screen, area, key_name, settings):
    """One key press: returns (first, settled) in milliseconds after the press
    (None when nothing changed) and whether the text area came to rest.
    `key_name` may carry modifiers before it ("Control_L+g"), held first."""
    *held, key_name = key_name.split("+")
    code, shifted = screen.keycode(key_name)
    modifiers = [screen.keycode(name)[0] for name in held]
    if shifted:
        modifiers.append(screen.keycode("Shift_L")[0])
    area.refresh()
    for modifier in modifiers:
        screen.key(modifier, True)
    # Reading the whole area back takes a while: press only once the area has
    # been still for a moment since, so that no earlier drawing is taken for
    # the answer to this key.
    area.wait_still(20, 2, busy_share=math.inf)
    t0 = screen.key(code, True)
    first = last = None
    released = False
    hold = int(settings.hold_ms * 1e6) if settings.hold_ms else None
    settle = int(settings.settle_ms * 1e6)
    rested = False
    trace = []
    while True:
        for c in area.pump(0.001):
            if settings.trace:
                trace.append((round(ms(c.t - t0), 2), c.kind, c.box))
            if c.kind == "change" and c.t >= t0:
                first = first or c.t
                last = c.t
        t = now_ns()
        if not released and ((hold is None and first) or (hold is not None and t - t0 >= hold)
                             or t - t0 > settings.timeout_s * 1e9):
            screen.key(code, False)
            for modifier in reversed(modifiers):
                screen.key(modifier, False)
            released = True
        if released and first and t - last >= settle and area.cpu_share(settle) <= 0.05:
            rested = True
            break
        if t - t0 > settings.timeout_s * 1e9:
            break
    if settings.trace:
        log(key_name, "released", released, trace)
    return (ms(first - t0) if first else None, ms(last - t0) if last else None, rested)


def run_case(screen, area, key_name, restore, settings, label, out=None):
    """Samples one key: returns the list of {first, settled} in milliseconds."""
    area.wait_still(settings.idle_ms, 30)
    area.refresh()
    reference = area.snapshot()
    samples, mismatches, failures = [], 0, 0
    total = settings.warmup + settings.samples
    for i in range(total):
        first, settled, rested = press_and_watch(screen, area, key_name, settings)
        if first is None:
            failures += 1
        elif i >= settings.warmup:
            samples.append({"first_ms": round(first, 3), "settled_ms": round(settled, 3),
                            "rested": rested})
        # Nothing to undo when nothing changed: an undo then could take back
        # the opening of the page.
        if restore and first is not None:
            restore()
        area.wait_still(settings.idle_ms, 30)
        area.refresh()
        box = area.differs_from(reference) if restore else None
        if box:
            mismatches += 1
            log(f"{label}: after the undo, the text area differs in {box}")
            if out:
                stem = os.path.join(out, f"{label.replace(' ', '-')}-undo-{mismatches}")
                _, _, w, h = area.rect
                realwindow.write_png(stem + "-before.png", w, h, reference)
                realwindow.write_png(stem + "-after.png", w, h, area.snapshot())
            reference = area.snapshot()
        if first is None and failures > 3:
            raise Failure(f"{label}: no change of the text area after {key_name}, "
                          f"{failures} times")
    return samples, mismatches


def percentile(values, p):
    s = sorted(values)
    return s[max(0, math.ceil(p / 100 * len(s)) - 1)]


def summary(samples, field):
    values = [s[field] for s in samples if s[field] is not None]
    if not values:
        return None
    return {"median": round(statistics.median(values), 2), "p95": round(percentile(values, 95), 2),
            "min": round(min(values), 2), "max": round(max(values), 2)}


# --- the accessibility tree ----------------------------------------------------------

def on_screen(rect):
    x, y, w, h = rect
    return w > 0 and h > 0 and x >= 0 and y >= 0


def largest_text_node(app_name):
    best, area = None, 0
    for node in find("text", app=app_name):
        try:
            x, y, w, h = extents(node)
        except Exception:
            continue
        if on_screen((x, y, w, h)) and w * h > area:
            best, area = node, w * h
    return best


def largest_text(app_name):
    node = largest_text_node(app_name)
    try:
        return extents(node) if node else None
    except Exception:
        return None


def wait_idle(pid, quiet_s=0.3, limit_s=120):
    """Waits until the process has wanted under 5 % of a processor for
    `quiet_s`; on the one-line page a single key keeps an editor busy for
    seconds."""
    start = time.time()
    while time.time() - start < limit_s:
        before = cpu_ns(pid)
        time.sleep(quiet_s)
        if cpu_ns(pid) - before < 0.05 * quiet_s * 1e9:
            return
    raise Failure(f"the editor (process {pid}) stayed busy for {limit_s} s")


# --- the editors ------------------------------------------------------------------------

class Editor:
    """One running editor. Subclasses say how to start it and open a page.

    With `accessible`, the editor runs with its accessibility bridge on and
    every place the script clicks is looked up in the accessibility tree and
    kept in `points`. Without it, the bridge is off (it sends events for every
    edit, work that is not the editor's own: Geany takes half as long again)
    and the places kept by an accessible run of the same editor on the same
    page are used: the windows always have the same size and place."""
    name = ""
    app_name = ""

    def __init__(self, screen, work, accessible, points):
        self.screen, self.work = screen, work
        self.accessible, self.points = accessible, points
        self.process = None
        self.main_window = None

    def environment(self):
        env = dict(os.environ)
        env["HOME"] = os.path.join(self.work, "home")
        os.makedirs(env["HOME"], exist_ok=True)
        if not self.accessible:
            env["NO_AT_BRIDGE"] = "1"  # GTK; Qt keeps it off unless asked
        return env

    def command(self, start_page):
        raise NotImplementedError

    def point(self, key, locate):
        """A place on the screen: looked up when accessible, else the one kept."""
        if self.accessible:
            self.points[key] = locate()
        if key not in self.points:
            raise Failure(f"{self.name}: no place kept for {key}")
        return self.points[key]

    def start(self, start_page):
        self.process = start_program(self.command(start_page), self.work, self.environment(),
                                     quiet=True)
        self.main_window = wait_for(f"{self.name}'s window", lambda: self._alive() and next(iter(
            self.windows(300, 200)), None), timeout=60)
        self.place_window()
        if self.accessible:
            wait_for(f"{self.name}'s text area to fill the window", self._laid_out)
        else:
            time.sleep(2.0)
        self.point("text before", lambda: largest_text(self.app_name))

    def _alive(self):
        if self.process.poll() is not None:
            raise Failure(f"{self.name} ended with status {self.process.returncode}")
        return True

    def windows(self, min_width=200, min_height=100):
        return [w for w in self.screen.windows_of(self.process.pid)
                if w.get_geometry().width >= min_width and w.get_geometry().height >= min_height]

    def place_window(self):
        x, y, w, h = WINDOW
        self.main_window.configure(x=x, y=y, width=w, height=h)
        self.screen.d.sync()
        wait_for(f"{self.name}'s window to take its size", lambda: (
            self.main_window.get_geometry().width, self.main_window.get_geometry().height)
            == (w, h))

    def _laid_out(self):
        """Whether the text area reaches across most of the window, the same
        over a few looks."""
        seen = []
        for _ in range(3):
            r = largest_text(self.app_name)
            # Beside the live preview, the text area takes the window's left part.
            reach = 0.4 if getattr(self, "live_preview", False) else 0.8
            if not r or r[0] + r[2] < reach * WINDOW[2]:
                return False
            seen.append(r)
            time.sleep(0.3)
        return seen[0] == seen[-1]

    def text_area(self, stage):
        """The text area, "before" or "after" the page is opened."""
        return self.point(f"text {stage}", lambda: wait_for(
            f"{self.name}'s text area", lambda: largest_text(self.app_name)))

    def text_length(self):
        """The number of characters the text area holds, as it tells the
        accessibility tree."""
        best, area = None, 0
        for node in find("text", app=self.app_name):
            try:
                x, y, w, h = extents(node)
                if on_screen((x, y, w, h)) and w * h > area:
                    best, area = node, w * h
            except Exception:
                continue
        try:
            return best.queryText().characterCount if best else 0
        except Exception:
            return 0

    def check_opened(self, path, growth_kib):
        """Raises unless `path` is what the editor now shows."""
        size = os.path.getsize(path)
        if self.accessible:
            lengths = []

            def whole():
                lengths.append(self.text_length())
                return lengths[-1] >= 0.9 * size
            try:
                wait_for("the page in the text area", whole, timeout=90, interval=0.5)
            except Failure:
                raise Failure(f"{self.name} did not open {path}: it holds {lengths[-1]} "
                              "characters")
        elif growth_kib * 1024 < size:
            raise Failure(f"{self.name} did not open {path}: it grew by {growth_kib} KiB only")

    def focus_text(self, stage):
        self.screen.click(*centre(self.text_area(stage)))
        time.sleep(0.2)

    def to_line_two_tag(self):
        """Puts the cursor before the '>' that ends line 2."""
        for keys in (("Control_L", "Home"), ("Down",), ("End",), ("Left",)):
            self.screen.tap(*keys)
            time.sleep(0.05)

    # The mouse button that moves a scroll bar straight to where it is
    # pressed: the middle one in Qt, the left one in GTK.
    SCROLL_JUMP_BUTTON = 2

    def to_middle_tag(self):
        """Puts the cursor inside a tag in the middle of a page that is one
        line: the horizontal scroll bar is pressed at its centre, which brings
        the middle of the line into view, then the text is clicked just after
        the name of a tag shown there. The places come from the accessible
        run, which checks that the cursor lands where it should."""
        self.screen.tap("Control_L", "Home")
        wait_idle(self.process.pid)
        if not self.has_horizontal_scroll_bar():
            # Pagewright's pane has no horizontal scroll bar: the cursor is put
            # there through the accessibility bridge, and the pane scrolls to it.
            self.caret_to_middle_tag()
            return
        self.screen.click(*self.point("horizontal scroll bar", self._scroll_bar_centre),
                          button=self.SCROLL_JUMP_BUTTON)
        wait_idle(self.process.pid)
        self.screen.click(*self.point("middle tag", self._middle_tag))
        wait_idle(self.process.pid)
        if self.accessible:
            node = largest_text_node(self.app_name)
            caret = node.queryText().caretOffset if node else -1
            wanted = self.points["middle tag offset"]
            if caret != wanted:
                raise Failure(f"{self.name}: the click in the middle of the line put the "
                              f"cursor at {caret}, not at {wanted}")
            log(f"{self.name}: typing at offset {wanted} of the one-line page")

    def has_horizontal_scroll_bar(self):
        try:
            self._scroll_bar_centre()
            return True
        except Failure:
            return False

    def caret_to_middle_tag(self):
        """Sets the cursor just after the name of the first tag past the
        middle of the line, through the accessible text, and checks it."""
        if not self.accessible:
            raise Failure(f"{self.name} has no horizontal scroll bar: measure the one-line "
                          "page with --accessible, which puts the cursor in place")
        node = wait_for(f"{self.name}'s text area", lambda: largest_text_node(self.app_name))
        text = node.queryText()
        middle = text.characterCount // 2
        shown = text.getText(middle, middle + 1000)
        match = re.search(r"<[A-Za-z][A-Za-z0-9]*(?=\s)", shown)
        if not match:
            raise Failure(f"{self.name}: no tag near offset {middle}")
        offset = middle + match.end()
        text.setCaretOffset(offset)
        wait_idle(self.process.pid)
        time.sleep(0.3)
        caret = text.caretOffset
        if caret != offset:
            raise Failure(f"{self.name}: the cursor went to {caret}, not to {offset}")
        log(f"{self.name}: typing at offset {offset} of the one-line page")

    def _scroll_bar_centre(self):
        tx, ty, tw, th = wait_for(f"{self.name}'s text area", lambda: largest_text(self.app_name))
        best = None
        for node in find("scroll bar", app=self.app_name):
            try:
                x, y, w, h = extents(node)
            except Exception:
                continue
            # Horizontal, under the text area or along its bottom edge.
            if (on_screen((x, y, w, h)) and w > 4 * h and x < tx + tw and x + w > tx
                    and ty + th // 2 < y < ty + th + 40 and (best is None or w > best[2])):
                best = (x, y, w, h)
        if best is None:
            raise Failure(f"{self.name}: no horizontal scroll bar under the text area")
        return centre(best)

    def _middle_tag(self):
        """The screen point just left of the character after the name of
        the first tag from the left quarter of the text area on."""
        node = wait_for(f"{self.name}'s text area", lambda: largest_text_node(self.app_name))
        x, y, w, h = extents(node)
        text = node.queryText()
        start = text.getOffsetAtPoint(x + w // 4, y + 12, pyatspi.DESKTOP_COORDS)
        if start < 0:
            raise Failure(f"{self.name}: no character at the left of the first line shown")
        shown = text.getText(start, start + 1000)
        match = re.search(r"<[A-Za-z][A-Za-z0-9]*(?=\s)", shown)
        if not match:
            raise Failure(f"{self.name}: no tag shown near offset {start}")
        offset = start + match.end()
        cx, cy, cw, ch = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        if not (x <= cx < x + w - 30 and y <= cy < y + h):
            raise Failure(f"{self.name}: the tag at offset {offset} is not in view")
        self.points["middle tag offset"] = offset
        return cx + 1, cy + ch // 2

    def undo(self):
        self.screen.tap("Control_L", "z")

    def to_top(self):
        self.screen.tap("Control_L", "Home")

    # The key for Find Next.
    FIND_NEXT = "F3"

    def open_find_bar(self, text):
        """Leaves the search bar open on `text`, its matches marked."""
        self.screen.tap("Control_L", "f")
        time.sleep(0.5)
        type_text(text)
        wait_idle(self.process.pid)
        time.sleep(1.0)

    def set_search(self, text):
        """Makes `text` what Find Next (F3) looks for, its search bar closed,
        and puts the cursor back at the top of the page."""
        self.screen.tap("Control_L", "f")
        time.sleep(0.5)
        type_text(text)
        wait_idle(self.process.pid)
        time.sleep(0.3)
        self.screen.tap("Escape")
        wait_idle(self.process.pid)
        self.to_top()
        wait_idle(self.process.pid)

    def wait_dialog(self, what, old=()):
        """Waits for a window of the editor's other than its main window and
        those in `old`; moves the pointer onto it (the X focus follows the
        pointer here) and returns it."""
        def other():
            for w in self.windows():
                if w.id != self.main_window.id and w.id not in old:
                    return w
            return None
        window = wait_for(what, other)
        # Beside the main window, so that the text area shows only what the
        # editor draws there, not the dialog or what it uncovers on closing.
        time.sleep(0.3)
        x = WINDOW[0] + WINDOW[2] + 10
        if self.screen.width - x >= window.get_geometry().width:
            window.configure(x=x, y=0)
            self.screen.d.sync()
            wait_for(f"{what} to move aside", lambda: self._at(window, x))
        g = window.get_geometry()
        self.screen.move(g.x + g.width // 2, g.y + g.height // 2)
        time.sleep(0.5)
        return window

    def _at(self, window, x):
        g = window.get_geometry()
        origin = window.translate_coords(self.screen.root, 0, 0)
        return g.x == x or -origin.x == x

    def a11y_dialog(self):
        return file_dialog(f"{self.name}'s dialog", self.app_name)

    def focused_field(self, what):
        """The centre of the focused text field of the dialog shown."""
        return self.point(what, lambda: centre(extents(
            file_name_field(self.a11y_dialog(), what, self.app_name))))

    def open_dialog(self, path):
        """Brings up the Open dialog with `path` chosen, ready for the last step."""
        raise NotImplementedError

    def confirm_open(self):
        """The last step of opening a page; returns the time of the press."""
        code = self.screen.keycode("Return")[0]
        t0 = self.screen.key(code, True)
        self.screen.key(code, False)
        return t0

    def stop(self):
        if self.process:
            stop_program(self.process, grace=3)


class Pagewright(Editor):
    name = "pagewright"
    app_name = "pagewright"
    line_numbers = True

    def __init__(self, screen, work, accessible, points, binary, name="pagewright"):
        super().__init__(screen, work, accessible, points)
        self.binary = binary
        self.name = name

    # --live-preview: the rendered page beside the code from the start.
    live_preview = False

    def environment(self):
        env = super().environment()
        # Recovery copies of what the runs type stay in the run's own folder.
        env["XDG_STATE_HOME"] = os.path.join(self.work, "state")
        # So does the choice of line numbers shown or hidden (F11).
        env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "pagewright"), exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "pagewright", "view.conf"), "w") as f:
            f.write("[view]\nline_numbers=%s\n" % ("true" if self.line_numbers else "false"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "pagewright", "pagewright.ini"), "w") as f:
            f.write(f"[live_preview]\nshown={'true' if self.live_preview else 'false'}\n")
        return realwindow.program_environment("true", self.accessible, env)

    def command(self, start_page):
        x, y, w, h = WINDOW
        realwindow.store_window(self.work, f"{w}x{h}+{x}+{y}")
        return [self.binary]

    def place_window(self):
        pass  # config.txt gives the geometry

    def click_button(self, key, match):
        self.screen.click(*self.point(key, lambda: centre(extents(realwindow.button(
            match, app=self.app_name, what=f"the button {key}")))))

    def _type_into_dialog(self, key, text):
        self.wait_dialog(f"the {key} dialog")
        self.screen.click(*self.focused_field(f"{key} file name field"))
        self.screen.tap("Control_L", "a")
        type_text(text)

    def open_dialog(self, path):
        self.click_button("open button", lambda n: n.endswith("OPEN HTML FILE"))
        self._type_into_dialog("open", path)
        time.sleep(0.3)

    def save_start_page(self, path):
        """Saves the page the program starts with through its Save dialog."""
        self.click_button("save button", lambda n: n.endswith("SAVE HTML"))
        self._type_into_dialog("save", path)
        self.screen.tap("Return")
        wait_for("the saved start page", lambda: os.path.exists(path) and os.path.getsize(path) > 0)
        time.sleep(0.5)


class PagewrightWithoutNumbers(Pagewright):
    """Pagewright with its line numbers hidden: beside "pagewright" in one run,
    what the numbers cost per key."""
    name = "pagewright-nonumbers"
    line_numbers = False


class Geany(Editor):
    name = "geany"
    app_name = "geany"
    SCROLL_JUMP_BUTTON = 1
    FIND_NEXT = "Control_L+g"  # Geany binds nothing to F3

    def command(self, start_page):
        config = os.path.join(self.work, "geany")
        os.makedirs(config, exist_ok=True)
        x, y, w, h = WINDOW
        with open(os.path.join(config, "geany.conf"), "w") as f:
            f.write("\n".join([
                "[geany]",
                "editor_font=Liberation Mono 12",
                "line_wrapping=false",
                "sidebar_visible=false",
                "msgwindow_visible=false",
                "pref_main_load_session=false",
                "pref_main_save_winpos=true",
                "pref_main_save_wingeom=true",
                f"geometry={x};{y};{w};{h};0;",
                "auto_complete_symbols=false",
                "autocomplete_doc_words=false",
                "complete_snippets=false",
                "autoclose_chars=0",
                "beep_on_errors=false",
                "pref_main_confirm_exit=false",
                "",
            ]))
        return ["geany", "--config", config, "--new-instance", "--no-plugins", "--no-session",
                "--no-terminal", "--no-ctags", "--no-msgwin", start_page]

    def open_dialog(self, path):
        # The dialog opens in the folder of the page shown, the start page,
        # which is where the other pages are. Picked from the list: a path
        # typed into GTK's location field gets completed under the fingers.
        self.screen.tap("Control_L", "o")
        self.wait_dialog("Geany's Open dialog")
        name = os.path.basename(path)

        def locate():
            dialog = self.a11y_dialog()
            cell = wait_for(f"{name} in the Open dialog", lambda: next(iter(
                [c for c in find("table cell", name, dialog, self.app_name)
                 if on_screen(extents(c))]), None))
            return centre(extents(cell))
        self.screen.click(*self.point(f"open {name}", locate))
        time.sleep(0.5)

    def check_opened(self, path, growth_kib):
        super().check_opened(path, growth_kib)
        check_title(self, path)

    def set_search(self, text):
        # Geany's Find is a dialog: the text, Return to find it, Escape to
        # close it; then back to the text area.
        self.screen.tap("Control_L", "f")
        dialog = self.wait_dialog("Geany's Find dialog")
        type_text(text)
        self.screen.tap("Return")
        wait_idle(self.process.pid)
        self.screen.tap("Escape")
        wait_for("the Find dialog to close",
                 lambda: all(w.id != dialog.id for w in self.windows()))
        self.focus_text("after")
        self.to_top()
        wait_idle(self.process.pid)


class Kate(Editor):
    name = "kate"
    app_name = "kate"
    ASKS_ABOVE = 10 * MEGABYTE  # Kate's Open asks before opening a larger file
    PLUGINS_OFF = ["cmaketoolsplugin", "compilerexplorer", "externaltoolsplugin",
                   "katebacktracebrowserplugin", "katebuildplugin", "katecloseexceptplugin",
                   "katecolorpickerplugin", "katectagsplugin", "katefilebrowserplugin",
                   "katefiletreeplugin", "kategdbplugin", "kategitblameplugin",
                   "katekonsoleplugin", "kateprojectplugin", "katereplicodeplugin",
                   "katesearchplugin", "katesnippetsplugin", "katesqlplugin",
                   "katesymbolviewerplugin", "katexmlcheckplugin", "katexmltoolsplugin",
                   "keyboardmacrosplugin", "ktexteditorpreviewplugin", "latexcompletionplugin",
                   "lspclientplugin", "rainbowparens", "tabswitcherplugin", "textfilterplugin"]

    def environment(self):
        env = super().environment()
        for var, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache")):
            env[var] = os.path.join(self.work, "kate", sub)
            os.makedirs(env[var], exist_ok=True)
        return realwindow.qt_environment(self.accessible, env)

    def command(self, start_page):
        config = os.path.join(self.work, "kate", "config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "katerc"), "w") as f:
            f.write("\n".join([
                "[General]",
                "Restore Window Configuration=false",
                "Show welcome view for new window=false",
                "",
                "[Kate Plugins]",
                *[f"{p}=false" for p in self.PLUGINS_OFF],
                "",
                "[KTextEditor Document]",
                "Swap File Mode=0",
                "On-The-Fly Spellcheck=false",
                "",
                "[KTextEditor Renderer]",
                "Font=Liberation Mono,12,-1,5,50,0,0,0,0,0",
                "",
                "[KTextEditor View]",
                "Dynamic Word Wrap=false",
                "Auto Brackets=false",
                "Auto Completion=false",
                "Word Completion=false",
                "Keyword Completion=false",
                "",
            ]))
        return ["kate", "--startanon", start_page]

    def open_dialog(self, path):
        self.screen.tap("Control_L", "o")
        dialog = self.wait_dialog("Kate's Open dialog")
        self.screen.click(*self.focused_field("open file name field"))
        # The field comes with the name of the page shown.
        self.screen.tap("Control_L", "a")
        type_text(path)
        time.sleep(0.5)
        self.continue_at = None
        if os.path.getsize(path) > self.ASKS_ABOVE:
            # Kate asks whether to go on with a large file: the answer is
            # then the last step, and the time runs from it.
            self.screen.tap("Return")
            self.wait_dialog("Kate's question about a large file", old=(dialog.id,))
            self.continue_at = self.point("continue", lambda: centre(extents(wait_for(
                "Kate's Continue button", lambda: next(iter(find(
                    "push button", lambda n: "Continue" in n, app=self.app_name)), None)))))
            self.screen.move(*self.continue_at)
            time.sleep(0.3)

    def confirm_open(self):
        if not self.continue_at:
            return super().confirm_open()
        self.screen.d.xtest_fake_input(X.ButtonPress, 1)
        t0 = now_ns()
        self.screen.d.xtest_fake_input(X.ButtonRelease, 1)
        self.screen.d.flush()
        return t0

    def check_opened(self, path, growth_kib):
        super().check_opened(path, growth_kib)
        check_title(self, path)


def check_title(editor, path):
    def title():
        name = editor.main_window.get_wm_name()
        return name.decode("utf-8", "replace") if isinstance(name, bytes) else (name or "")
    name = os.path.basename(path)
    try:
        wait_for(f"{name} in {editor.name}'s title", lambda: name in title(), timeout=10)
    except Failure:
        raise Failure(f"{editor.name} did not open {path}: its title is {title()!r}")


# --- the floor: a bare window that repaints on each key ---------------------------------

def floor_window():
    """Runs as a client of its own: a window that fills a rectangle with
    another colour on every key press. Prints its geometry, then serves."""
    d = xdisplay.Display()
    screen = d.screen()
    x, y, w, h = 100, 100, 600, 400
    window = screen.root.create_window(x, y, w, h, 0, screen.root_depth,
                                       background_pixel=screen.white_pixel,
                                       event_mask=X.KeyPressMask | X.ExposureMask)
    window.set_wm_name("latency floor")
    colours = [screen.black_pixel, screen.white_pixel]
    gcs = [window.create_gc(foreground=c) for c in colours]
    window.map()
    d.sync()
    print(f"{x} {y} {w} {h}", flush=True)
    which = 0
    while True:
        e = d.next_event()
        if e.type == X.KeyPress:
            which ^= 1
        if e.type in (X.KeyPress, X.Expose):
            window.fill_rectangle(gcs[which], 50, 50, w - 100, h - 100)
            d.flush()


def measure_floor(screen, conn, settings):
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--floor-window"],
                             stdout=subprocess.PIPE, text=True)
    try:
        rect = tuple(int(v) for v in child.stdout.readline().split())
        time.sleep(0.5)
        screen.move(rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        area = TextArea(screen, conn, rect, child.pid)
        samples, _ = run_case(screen, area, "x", None, settings, "floor")
        return samples
    finally:
        child.kill()
        child.wait()


# --- one editor on one page --------------------------------------------------------------

KEYS = {"letter": "x", "quote": "quotedbl", "return": "Return", "find": "Find Next"}
# What the find case looks for: the page's only match, at its far end.
FIND_TEXT = "</body>"


def open_page(editor, screen, conn, path, settings):
    """Opens `path` through the editor's dialog: returns the timings from the
    press that confirms it, and the resident memory around it."""
    area = TextArea(screen, conn, editor.text_area("before"), editor.process.pid)
    area.wait_still(settings.idle_ms, 30)
    before = rss_kib(editor.process.pid)
    editor.open_dialog(path)
    area.refresh()
    area.wait_still(20, 2, busy_share=math.inf)
    t0 = editor.confirm_open()
    changes = []  # (milliseconds after the press, box) of every change seen
    last, start = None, now_ns()
    while True:
        for c in area.pump(0.005):
            if c.kind == "change" and c.t >= t0:
                changes.append((round(ms(c.t - t0), 1), c.box))
                last = c.t
        t = now_ns()
        if last and t - last >= 1e9 and area.cpu_share(1e9) <= 0.05:
            rested = True
            break
        if t - start > 120e9:
            rested = False
            break
    time.sleep(1.0)
    after = rss_kib(editor.process.pid)
    editor.check_opened(path, after - before)
    return {"first_change_ms": changes[0][0] if changes else None,
            "painted_ms": changes[-1][0] if changes else None,
            "rested": rested, "rss_before_kib": before, "rss_after_kib": after,
            "rss_growth_kib": after - before, "changes": changes}


def calibrate(make_editor, page, path, start_path, find_bar=""):
    """Runs the editor once with its accessibility bridge on, through the
    same steps, and returns the places to click."""
    work = tempfile.mkdtemp(prefix=f"latency-places-{page}-")
    points = {}
    editor = make_editor(work, True, points)
    try:
        editor.start(start_path)
        editor.focus_text("before")
        if page != "start":
            editor.open_dialog(path)
            editor.confirm_open()
            editor.check_opened(path, 0)
            time.sleep(1.0)
        editor.text_area("after")
        if find_bar:
            editor.open_find_bar(find_bar)
            editor.text_area("with the search bar")
            editor.focus_text("after")
        if page in ONE_LINE_PAGES:
            editor.focus_text("after")
            editor.to_middle_tag()
    finally:
        editor.stop()
        shutil.rmtree(work, ignore_errors=True)
    return points


def measure_editor_page(make_editor, screen, conn, page, path, start_path, keys, settings,
                        out):
    points = {} if settings.accessible else calibrate(make_editor, page, path, start_path,
                                                      settings.find_bar)
    work = tempfile.mkdtemp(prefix=f"latency-{page}-")
    editor = make_editor(work, settings.accessible, points)
    result = {"editor": editor.name, "page": page, "accessible": settings.accessible,
              "keys": {}}
    try:
        editor.start(start_path)
        editor.focus_text("before")
        if page != "start":
            result["open"] = open_page(editor, screen, conn, path, settings)
            log(f"{editor.name} {page}: opened", json.dumps(result["open"]))
        editor.focus_text("after")
        if settings.find_bar:
            editor.open_find_bar(settings.find_bar)
            editor.focus_text("after")
        if page in ONE_LINE_PAGES:
            editor.to_middle_tag()
        else:
            editor.to_line_two_tag()
        if settings.unsaved:
            # Undoing a sample then leaves the page unsaved, not back at its
            # opened text. The samples go in before the letter, so that no
            # editor joins them to it in one undo step.
            screen.tap("x")
            screen.tap("Left")
            time.sleep(2.5)
        stage = "with the search bar" if settings.find_bar else "after"
        area = TextArea(screen, conn, editor.text_area(stage), editor.process.pid)
        result["text_area"] = area.rect
        screenshot(screen, os.path.join(out, f"{editor.name}-{page}.png"), WINDOW)
        for key in keys:
            label = f"{editor.name} {page} {key}"
            restore, key_name = editor.undo, KEYS[key]
            if key == "find":
                # Find Next from the top of the page to its only match, at the
                # far end; Ctrl+Home between samples.
                editor.set_search(FIND_TEXT)
                restore, key_name = editor.to_top, editor.FIND_NEXT
            samples, mismatches = run_case(screen, area, key_name, restore, settings, label,
                                           out)
            result["keys"][key] = {"samples": samples, "mismatches": mismatches,
                                   "first": summary(samples, "first_ms"),
                                   "settled": summary(samples, "settled_ms")}
            log(label, "first", result["keys"][key]["first"],
                "settled", result["keys"][key]["settled"])
    except Failure:
        screenshot(screen, os.path.join(out, f"{editor.name}-{page}-failure.png"))
        raise
    finally:
        editor.stop()
        shutil.rmtree(work, ignore_errors=True)
    return result


def screenshot(screen, path, rect=None):
    realwindow.screenshot(path, rect, screen.d)


# --- the report ------------------------------------------------------------------------

def cell(s):
    return "–" if not s else f"{s['median']:.1f} / {s['p95']:.1f}"


def markdown(report, settings):
    results, floor = report["results"], report["floor"]
    editors = []
    for r in results:
        if r["editor"] not in editors:
            editors.append(r["editor"])
    by = {(r["editor"], r["page"]): r for r in results}
    pages = [p for p in PAGES if any(r["page"] == p for r in results)]
    lines = [f"Milliseconds from key press, median / p95 of {settings.samples} samples; "
             "settled (the verdict) = the last change of the text area before it stays "
             f"still for {settings.settle_ms:g} ms, first = its first changed pixels. "
             "Accessibility bridges "
             f"{'on' if settings.accessible else 'off'}; load average "
             f"{report['machine']['load'][0]:.1f} before, "
             f"{report['machine'].get('load_after', [0])[0]:.1f} after, "
             f"on {report['machine']['cpus']} processors.", ""]
    if floor:
        lines += [f"Floor (a bare X window repainting on a key): first "
                  f"{cell(summary(floor, 'first_ms'))} ms", ""]
    lines.append("| page | key | measure | " + " | ".join(editors) + " |")
    lines.append("|---|---|---|" + "---|" * len(editors))
    for page in pages:
        keys = []
        for e in editors:
            for k in by.get((e, page), {}).get("keys", {}):
                if k not in keys:
                    keys.append(k)
        for key in keys:
            for measure in ("settled", "first"):
                row = [page, key, measure]
                for e in editors:
                    row.append(cell(by.get((e, page), {}).get("keys", {}).get(key, {})
                                    .get(measure)))
                lines.append("| " + " | ".join(row) + " |")
    opens = [r for r in results if "open" in r]
    if opens:
        lines += ["", "Opening, from the press that confirms the Open dialog: the first change "
                      "of the text area, and the last before it stays still for a second.", "",
                      "| editor | page | first change (ms) | painted (ms) | RSS growth (MiB) |",
                      "|---|---|---|---|---|"]
        for r in opens:
            o = r["open"]
            first, painted = (("–" if v is None else f"{v:.0f}")
                              for v in (o["first_change_ms"], o["painted_ms"]))
            lines.append(f"| {r['editor']} | {r['page']} | {first} | {painted} | "
                         f"{o['rss_growth_kib'] / 1024:.1f} |")
    given_up = [r for r in results if "given_up" in r]
    if given_up:
        lines += ["", "Given up:", ""]
        lines += [f"- {r['editor']} on {r['page']}: {r['given_up']}" for r in given_up]
    return "\n".join(lines) + "\n"


# --- main ----------------------------------------------------------------------------

def arguments():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--binary", default=os.path.join(ROOT, "build-release", "src", "pagewright"))
    p.add_argument("--editors", default="pagewright",
                   help="comma-separated: pagewright, pagewright-nonumbers (its line "
                        "numbers hidden), before (the --before-binary build), geany, kate")
    p.add_argument("--before-binary", default="",
                   help="an earlier build of the program, measured in the same run as "
                        "\"before\"")
    p.add_argument("--pages", default="start,1mb,10mb",
                   help="comma-separated: " + ", ".join(PAGES))
    p.add_argument("--keys", default="letter,quote,return",
                   help="comma-separated: letter, quote, return, find (Find Next, F3 or "
                        f"Geany's Ctrl+G, to the page's only {FIND_TEXT}, at its far end; "
                        "put it last)")
    p.add_argument("--samples", type=int, default=30)
    p.add_argument("--warmup", type=int, default=1, help="samples taken first and not counted")
    p.add_argument("--settle-ms", type=float, default=100.0)
    p.add_argument("--idle-ms", type=float, default=300.0,
                   help="stillness required before each sample")
    p.add_argument("--hold-ms", type=float, default=0.0,
                   help="release the key this long after the press (default: once the "
                        "first change is seen)")
    p.add_argument("--timeout", type=float, default=20.0, help="seconds allowed per sample")
    p.add_argument("--no-floor", action="store_true")
    p.add_argument("--unsaved", action="store_true",
                   help="type a letter before the samples and leave it, so the page stays "
                        "unsaved and the editor keeps writing recovery copies while they run")
    p.add_argument("--find-bar", metavar="TEXT", default="",
                   help="type with the search bar open on TEXT, its matches marked (Pagewright "
                        "and Kate; Geany's search is a dialog)")
    p.add_argument("--live-preview", action="store_true",
                   help="Pagewright with its live preview shown beside the code")
    p.add_argument("--trace", action="store_true", help="log every change seen")
    p.add_argument("--accessible", action="store_true",
                   help="measure with the editors' accessibility bridges on (by default "
                        "they are on only for a first run that finds where to click)")
    p.add_argument("--out", default=os.path.join(ROOT, "build-release", "latency"))
    p.add_argument("--floor-window", action="store_true", help=argparse.SUPPRESS)
    return p.parse_args()


def main():
    args = arguments()
    if args.floor_window:
        floor_window()
        return
    settings = Settings(args)
    Pagewright.live_preview = args.live_preview
    editors = [e for e in args.editors.split(",") if e]
    pages = [p for p in args.pages.split(",") if p]
    keys = [k for k in args.keys.split(",") if k]
    for e in editors:
        if e not in ("pagewright", "pagewright-nonumbers", "before", "geany", "kate"):
            raise SystemExit(f"unknown editor {e}")
        if e == "before" and not os.access(args.before_binary, os.X_OK):
            raise SystemExit("before: give the earlier build with --before-binary")
        if e not in ("pagewright", "pagewright-nonumbers", "before") and not shutil.which(e):
            raise SystemExit(f"{e} is not installed (apt-get install --no-install-recommends {e})")
    for p in pages:
        if p not in PAGES:
            raise SystemExit(f"unknown page {p}")
    for k in keys:
        if k not in KEYS:
            raise SystemExit(f"unknown key {k}")
    if not os.access(args.binary, os.X_OK):
        raise SystemExit(f"no program at {args.binary}: build the target pagewright first")

    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "pages"), exist_ok=True)
    realwindow.prepare_desktop()

    parent, child = multiprocessing.Pipe(duplex=False)
    watcher = multiprocessing.Process(target=watch_damage, args=(child,), daemon=True)
    watcher.start()
    if not parent.poll(20) or parent.recv() != "ready":
        raise Failure("the damage watcher did not start")
    screen = Screen()

    # The start page is whatever the program starts with, saved through its
    # own dialog; the larger pages are made from it.
    start_path = os.path.join(out, "pages", "start.html")
    if os.path.exists(start_path):
        os.remove(start_path)
    work = tempfile.mkdtemp(prefix="latency-save-")
    saver = Pagewright(screen, work, True, {}, os.path.abspath(args.binary))
    try:
        saver.start(None)
        saver.save_start_page(start_path)
    finally:
        saver.stop()
        shutil.rmtree(work, ignore_errors=True)
    with open(start_path, encoding="utf-8") as f:
        start_page = f.read()
    paths = {"start": start_path}
    for page, size in PAGES.items():
        if size and page in pages:
            paths[page] = os.path.join(out, "pages", f"page-{page}.html")
            text = generated_page(start_page, size)
            with open(paths[page], "w", encoding="utf-8") as f:
                f.write(one_line_page(text) if page in ONE_LINE_PAGES else text)

    report = {"date": datetime.datetime.now().isoformat(timespec="seconds"),
              "settings": vars(args), "machine": {"cpus": os.cpu_count(),
                                                  "load": os.getloadavg()},
              "floor": None, "results": []}
    if not args.no_floor:
        report["floor"] = measure_floor(screen, parent, settings)
        log("floor", summary(report["floor"], "first_ms"))
    makers = {
        "pagewright": lambda w, a, p: Pagewright(screen, w, a, p, os.path.abspath(args.binary)),
        "pagewright-nonumbers": lambda w, a, p: PagewrightWithoutNumbers(
            screen, w, a, p, os.path.abspath(args.binary), "pagewright-nonumbers"),
        "before": lambda w, a, p: Pagewright(screen, w, a, p,
                                             os.path.abspath(args.before_binary), "before"),
        "geany": lambda w, a, p: Geany(screen, w, a, p),
        "kate": lambda w, a, p: Kate(screen, w, a, p),
    }
    for e in editors:
        for page in pages:
            try:
                result = measure_editor_page(makers[e], screen, parent, page, paths[page],
                                             start_path, keys, settings, out)
            except Failure as failure:
                if page not in MAY_GIVE_UP:
                    raise
                log(f"{e} {page}: given up:", failure)
                result = {"editor": e, "page": page, "accessible": settings.accessible,
                          "keys": {}, "given_up": str(failure)}
            report["results"].append(result)
            with open(os.path.join(out, "latency.json"), "w") as f:
                json.dump(report, f, indent=1)
    report["machine"]["load_after"] = os.getloadavg()
    with open(os.path.join(out, "latency.json"), "w") as f:
        json.dump(report, f, indent=1)
    table = markdown(report, settings)
    with open(os.path.join(out, "latency.md"), "w") as f:
        f.write(table)
    print(table)
    watcher.terminate()


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        main()
    except Failure as e:
        print("latency: FAIL:", e, file=sys.stderr)
        sys.exit(1)
