#!/usr/bin/env python3
"""Uses Pagewright as a person does: real clicks and keystrokes (xdotool) on
the real window, with the buttons found through the accessibility tree by the
labels they show."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyatspi
from Xlib import X, display as xdisplay, protocol

BINARY, ARTIFACTS = sys.argv[1], sys.argv[2]
TITLE_PREFIX = "Pagewright 1.00"


def fail(message):
    print("FAIL:", message, flush=True)
    screenshot("failure.png")
    sys.exit(1)


def wait_for(what, probe, timeout=20.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def screenshot(name, crop=None):
    """Writes the screen, or the part `crop` = (x, y, w, h) of it, as a PNG."""
    d = xdisplay.Display()
    root = d.screen().root
    geometry = root.get_geometry()
    x, y, w, h = crop or (0, 0, geometry.width, geometry.height)
    data = root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    d.close()
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    rows = b"".join(b"\0" + bytes(rgb[r * w * 3:(r + 1) * w * 3]) for r in range(h))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
    with open(os.path.join(ARTIFACTS, name), "wb") as f:
        f.write(png)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


# --- the accessibility tree -------------------------------------------------

def descendants(node, depth=0):
    if depth > 25:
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


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "pagewright":
            return app
    return None


def find(role, match, root=None):
    """Nodes of `role` whose name satisfies `match` (a string for equality, or a function)."""
    root = root or application()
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


def click(node):
    x, y, w, h = extents(node)
    if w <= 0 or h <= 0:
        fail(f"{node.getRoleName()} {node.name!r} is not on screen")
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "1")


def click_button(label, root=None):
    buttons = wait_for(f"the button {label!r}", lambda: find("push button", label, root))
    click(buttons[0])


def type_text(text):
    xdotool("type", "--delay", "15", text)


def focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def dialog(title):
    return wait_for(f"the dialog {title!r}",
                    lambda: next(iter(find("dialog", title)), None))


def close_main_window():
    """Sends the window manager's close request, as a click on the close button would."""
    d = xdisplay.Display()
    root = d.screen().root
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")

    def search(window):
        name = window.get_wm_name()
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


# --- the test -----------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def x_server_ready():
    try:
        xdisplay.Display().close()
        return True
    except Exception:
        return False


def main():
    wait_for("the X server", x_server_ready)
    work = tempfile.mkdtemp(prefix="pagewright e2e ")
    browser_log = os.path.join(work, "browser.log")
    browser = os.path.join(work, "record-browser")
    with open(browser, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "' + browser_log + '"\n')
    os.chmod(browser, 0o755)

    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "xcb",
        "QT_QPA_PLATFORMTHEME": "",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "BROWSER": browser,
    })
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", accessibility_bus_ready)
    program = start_program(work, env)
    try:
        run(work, browser_log, program)
    finally:
        if program.poll() is None:
            program.kill()
    shutil.rmtree(work, ignore_errors=True)
    print("e2e: all checks passed", flush=True)


def accessibility_bus_ready():
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main_window_shown():
    return (find("filler", lambda n: n.startswith(TITLE_PREFIX))
            or find("frame", lambda n: n.startswith(TITLE_PREFIX)))


def start_program(work, env):
    """Starts the program and waits until its window is in the accessibility
    tree. A program that has not registered with the accessibility bus in
    time is started once more: that is the test bench starting up, not the
    program misbehaving."""
    for attempt in (1, 2):
        program = subprocess.Popen([BINARY], cwd=work, env=env)
        deadline = time.time() + 15
        while time.time() < deadline:
            if program.poll() is not None:
                fail(f"the program ended at start with status {program.returncode}")
            if main_window_shown():
                time.sleep(0.5)
                return program
            time.sleep(0.1)
        print(f"e2e: the window did not reach the accessibility tree (attempt {attempt})",
              flush=True)
        program.kill()
        program.wait()
    fail("timed out waiting for the main window")


def run(work, browser_log, program):
    screenshot("main-window.png", (0, 0, 1450, 950))

    # A fixed snippet, then the preview.
    click_button("Hero Section")
    click_button(lambda n: n.endswith("PREVIEW"))
    preview = os.path.join(work, "preview.html")
    wait_for("the browser to be started", lambda: os.path.exists(browser_log))
    page = read(preview).decode("utf-8")
    if not page.rstrip("\n").endswith('<h2>Your professional subheadline goes here</h2>\n</div>'):
        fail("the hero section is not at the end of the previewed page")
    if not page.startswith("<!DOCTYPE html>\n"):
        fail("the previewed page does not start with the template")
    address = read(browser_log).decode("utf-8").strip().splitlines()[-1]
    if not (address.startswith("file:///") and address.endswith("/preview.html")):
        fail("unexpected preview address " + address)

    # The navigation dialog, filled in by typing.
    click_button("Navigation Menu")
    nav = dialog("Nav")
    fields = sorted(wait_for("the dialog's fields", lambda: find("text", lambda n: True, nav)),
                    key=lambda node: extents(node)[1])
    if len(fields) != 5:
        fail(f"the navigation dialog has {len(fields)} fields")
    for field, answer in zip(fields, ["Acme", "Home", "/index.html", "About", "/about.html"]):
        click(field)
        type_text(answer)
    click_button("OK", nav)
    os.remove(browser_log)
    click_button(lambda n: n.endswith("PREVIEW"))
    wait_for("the second preview", lambda: os.path.exists(browser_log))
    page = read(preview).decode("utf-8")
    expected_nav = ('\n        <nav>\n    <a href="#" class="nav-logo">Acme</a>\n'
                    '    <ul class="nav-links">\n'
                    '        <li><a href="/index.html">Home</a></li>\n'
                    '        <li><a href="/about.html">About</a></li>\n'
                    '    </ul>\n</nav>\n')
    if expected_nav not in page:
        fail("the navigation bar was not inserted as typed")
    screenshot("after-snippets.png")

    # Save through the real save dialog, typing a name without an extension.
    click_button(lambda n: n.endswith("SAVE HTML"))
    # Type only once the dialog is up, or the keys would land in the editor.
    save_dialog = wait_for("the save dialog", lambda: next(iter(
        find("dialog", lambda n: True) + find("file chooser", lambda n: True)), None))
    click(wait_for("the file name field", lambda: next(iter(
        [f for f in find("text", lambda n: True, save_dialog) if focused(f)]), None)))
    type_text("mypage")
    xdotool("key", "Return")
    saved = os.path.join(work, "mypage.html")
    wait_for("the saved file", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0)
    if read(saved) != read(preview):
        fail("the saved page differs from the editor text")

    # Close the window: the geometry goes to config.txt.
    close_main_window()
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end after the close request")
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if not re.fullmatch(r"1450x950\+-?\d+\+-?\d+", config):
        fail("unexpected config.txt content " + repr(config))


if __name__ == "__main__":
    main()
