"""Driving real windows in the display with_display.sh gives: the accessibility
tree, waiting, screenshots, xdotool, and starting, finding and stopping
Pagewright. Used by the end-to-end test (e2e.py) and the latency script
(bench/latency.py).

A wait that runs out, or a check that does not hold, goes to fail(): by
default it raises Failure; configure() sets another handler (the end-to-end
test takes a screenshot and ends the run) and the default length of a wait.
"""
import os
import struct
import subprocess
import time
import zlib

import pyatspi
from Xlib import X, display as xdisplay, protocol

APP = "pagewright"  # the program's name in the accessibility tree
TITLE_PREFIX = "Pagewright 1.00"  # how its main window's title starts


# --- failing and waiting ----------------------------------------------------------

class Failure(Exception):
    pass


def _raise(message):
    raise Failure(message)


_on_failure = _raise
_wait_timeout = 20.0


def configure(on_failure=None, wait_timeout=None):
    """`on_failure(message)` is called by fail() and must not return;
    `wait_timeout` is the seconds a wait_for() lasts unless told."""
    global _on_failure, _wait_timeout
    if on_failure is not None:
        _on_failure = on_failure
    if wait_timeout is not None:
        _wait_timeout = wait_timeout


def fail(message):
    _on_failure(message)
    raise Failure(message)  # for a handler that returns after all


def wait_for(what, probe, timeout=None, interval=0.1):
    """Calls `probe` until it gives something true, and returns that."""
    deadline = time.time() + (_wait_timeout if timeout is None else timeout)
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    fail("timed out waiting for " + what)


# --- the display and its buses ------------------------------------------------------

def x_server_ready():
    try:
        xdisplay.Display().close()
        return True
    except Exception:
        return False


def accessibility_bus_ready():
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def prepare_desktop():
    """Waits for the X server, then starts the accessibility bus and waits for
    it to answer."""
    wait_for("the X server", x_server_ready)
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", accessibility_bus_ready)


# --- pixels ------------------------------------------------------------------------

def grab(box, display=None):
    """The pixels of the screen area `box` = (x, y, w, h) as the X server
    gives them: blue, green, red, pad. Opens a connection of its own unless
    given `display`."""
    x, y, w, h = box
    d = display or xdisplay.Display()
    try:
        return d.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    finally:
        if display is None:
            d.close()


def to_rgb(data):
    """Pixels as grab() gives them, as bytes R, G, B, ..."""
    rgb = bytearray(len(data) // 4 * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    return rgb


def screen_rgb(box, display=None):
    return to_rgb(grab(box, display))


def write_png(path, w, h, data):
    """Writes pixels as grab() gives them."""
    rgb = to_rgb(data)
    rows = b"".join(b"\0" + bytes(rgb[r * w * 3:(r + 1) * w * 3]) for r in range(h))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def screenshot(path, box=None, display=None):
    """Writes the screen, or the part `box` = (x, y, w, h) of it, as a PNG."""
    if box is None:
        d = display or xdisplay.Display()
        geometry = d.screen().root.get_geometry()
        if display is None:
            d.close()
        box = (0, 0, geometry.width, geometry.height)
    write_png(path, box[2], box[3], grab(box, display))


# --- the accessibility tree ----------------------------------------------------------

def descendants(node, depth=0):
    if depth > 30:
        return
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def application(name=APP):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def any_name(name):
    return True


def find(role, match=any_name, root=None, app=APP):
    """Nodes of `role` under `root` (by default, the whole application `app`)
    whose name satisfies `match`: a string for equality, or a function."""
    root = root or application(app)
    if root is None:
        return []
    test = match if callable(match) else (lambda name: name == match)
    found = []
    for node in descendants(root):
        try:
            if node.getRoleName() == role and test(node.name):
                found.append(node)
        except Exception:
            continue
    return found


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def button(label, root=None, app=APP, what=None):
    """Waits for a push button whose name satisfies `label` (as for find());
    `what` names it for a failure message."""
    return wait_for(what or f"the button {label!r}",
                    lambda: next(iter(find("push button", label, root, app)), None))


def dialog(title, app=APP):
    return wait_for(f"the dialog {title!r}",
                    lambda: next(iter(find("dialog", title, app=app)), None))


def message_box(title, app=APP):
    """A message box or question: Qt shows some as alerts, some as dialogs."""
    return wait_for(f"the message {title!r}", lambda: next(iter(
        find("alert", title, app=app) + find("dialog", title, app=app)), None))


def gone(title, app=APP):
    return not (find("alert", title, app=app) + find("dialog", title, app=app))


def file_dialog(what="the file dialog", app=APP):
    """The Open or Save dialog shown (Qt's own, or a file chooser)."""
    return wait_for(what, lambda: next(iter(
        find("dialog", app=app) + find("file chooser", app=app)), None))


def file_name_field(dialog_node, what="the file name field", app=APP):
    """The text field of `dialog_node` that holds the keyboard focus: the
    file name, when the dialog has just come up."""
    return wait_for(what, lambda: next(iter(
        [f for f in find("text", root=dialog_node, app=app) if focused(f)]), None))


# --- xdotool ---------------------------------------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def type_text(text):
    xdotool("type", "--delay", "15", text)


def click(node):
    x, y, w, h = extents(node)
    if w <= 0 or h <= 0:
        fail(f"{node.getRoleName()} {node.name!r} is not on screen")
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "1")


def click_button(label, root=None, app=APP):
    click(button(label, root, app))


def choose_file(button_label, name, what):
    """Clicks the button that brings up the Open or Save dialog, types `name`
    into its file name field once the dialog is up (earlier, the keys would
    land in the editor) and presses Return. `what` names the dialog for a
    failure message. A name the dialog fills in (the current page's) is
    typed over."""
    click_button(button_label)
    click(file_name_field(file_dialog(what)))
    xdotool("key", "ctrl+a")
    type_text(name)
    xdotool("key", "Return")


# --- Pagewright ---------------------------------------------------------------------

def qt_environment(accessible=True, base=None):
    """The environment for a Qt program in this display: `base` (by default
    ours) with the X platform plugin, no desktop theme, and the accessibility
    bridge on when `accessible`."""
    env = dict(os.environ if base is None else base)
    env.update({"QT_QPA_PLATFORM": "xcb", "QT_QPA_PLATFORMTHEME": ""})
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    return env


def program_environment(browser, accessible=True, base=None):
    """The environment for Pagewright: qt_environment() with BROWSER, the
    command its Preview starts with the page's address."""
    env = qt_environment(accessible, base)
    env["BROWSER"] = browser
    return env


def store_window(work, geometry):
    """Writes the window geometry the program started in `work` opens with,
    "WIDTHxHEIGHT+X+Y"."""
    with open(os.path.join(work, "config.txt"), "w") as f:
        f.write(geometry)


def start_program(command, work, env, quiet=False):
    """Starts `command` (a path, or a list with the arguments) in the folder
    `work` with the environment `env`, and returns the process at once, not
    waiting for a window: a program may ask something first. `quiet` sends
    its output nowhere."""
    output = subprocess.DEVNULL if quiet else None
    return subprocess.Popen([command] if isinstance(command, str) else command,
                            cwd=work, env=env, stdout=output, stderr=output)


def main_window_shown():
    return (find("filler", lambda n: n.startswith(TITLE_PREFIX))
            or find("frame", lambda n: n.startswith(TITLE_PREFIX)))


def main_window_up(program, timeout=15.0):
    """Waits up to `timeout` seconds for the main window of `program` to be in
    the accessibility tree, and a moment more for it to settle; fails if the
    program ends first. Returns whether the window came."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if program.poll() is not None:
            fail(f"the program ended at start with status {program.returncode}")
        if main_window_shown():
            time.sleep(0.5)
            return True
        time.sleep(0.1)
    return False


def start_program_shown(binary, work, env, log, attempts=2, timeout=15.0):
    """Starts the program and waits until its main window is in the
    accessibility tree. A program that has not registered with the
    accessibility bus in time is started once more: that is the display's
    buses starting up, not the program misbehaving. `log(message)` is told
    of each such attempt."""
    for attempt in range(1, attempts + 1):
        program = start_program(binary, work, env)
        if main_window_up(program, timeout):
            return program
        log(f"the window did not reach the accessibility tree (attempt {attempt})")
        stop_program(program)
    fail("timed out waiting for the main window")


def stop_program(process, grace=None):
    """Ends `process` if it still runs: SIGKILL at once, or with `grace`
    seconds, SIGTERM first and SIGKILL only if it is still there by then."""
    if process.poll() is not None:
        return
    if grace is not None:
        process.terminate()
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            pass
    process.kill()
    process.wait()


def close_main_window():
    """Sends the window manager's close request, as a click on the close button would."""
    d = xdisplay.Display()
    root = d.screen().root
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")

    net_wm_name = d.intern_atom("_NET_WM_NAME")

    def search(window):
        # The UTF-8 title first: a title beyond Latin-1 (the page's name
        # after " — ") leaves WM_NAME in compound text, which Xlib cannot read.
        name = window.get_full_text_property(net_wm_name) or window.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode("utf-8", "replace")
        if name and name.startswith(TITLE_PREFIX):
            return window
        for child in window.query_tree().children:
            hit = search(child)
            if hit:
                return hit
        return None

    window = search(root)
    if window is None:
        fail("no top-level window titled " + TITLE_PREFIX)
    event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                         data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    d.flush()
