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


def screen_rgb(box):
    """The pixels of the screen area `box` = (x, y, w, h), as bytes R, G, B, ..."""
    x, y, w, h = box
    d = xdisplay.Display()
    data = d.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    d.close()
    rgb = bytearray(w * h * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    return rgb


def screenshot(name, crop=None):
    """Writes the screen, or the part `crop` = (x, y, w, h) of it, as a PNG."""
    if crop is None:
        d = xdisplay.Display()
        geometry = d.screen().root.get_geometry()
        d.close()
        crop = (0, 0, geometry.width, geometry.height)
    w, h = crop[2], crop[3]
    rgb = screen_rgb(crop)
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
        # Warnings group digits as the locale does; the texts below are English's.
        "LC_NUMERIC": "en_US.UTF-8",
    })
    env.pop("LC_ALL", None)
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the accessibility bus", accessibility_bus_ready)
    program = start_program(work, env)
    try:
        run(work, browser_log, program)
    finally:
        if program.poll() is None:
            program.kill()
    run_with_huge_stored_window(work, env)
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


def editor():
    """The editor pane: the main window's one text field."""
    return wait_for("the editor", lambda: next(iter(
        find("text", lambda n: True, main_window_shown()[0])), None))


def editor_text():
    """The text as the pane holds it, without the final line feed it adds on reading."""
    text = editor().queryText()
    return text.getText(0, text.characterCount)


def expect_editor_ends_with(tail, what):
    """Waits for the keystrokes to arrive, then checks the end of the editor text
    and that the editor still holds the keyboard focus."""
    deadline = time.time() + 10
    while time.time() < deadline and not editor_text().endswith(tail):
        time.sleep(0.1)
    if not editor_text().endswith(tail):
        fail(f"{what}: the editor text ends with {editor_text()[-len(tail) - 40:]!r}, "
             f"not {tail!r}")
    if not focused(editor()):
        fail(f"{what}: the editor does not hold the keyboard focus")


def message_box(title):
    return wait_for(f"the message {title!r}", lambda: next(iter(
        find("alert", title) + find("dialog", title)), None))


def gone(title):
    return not (find("alert", title) + find("dialog", title))


def preview_page(work, browser_log):
    if os.path.exists(browser_log):
        os.remove(browser_log)
    click_button(lambda n: n.endswith("PREVIEW"))
    wait_for("the browser to be started", lambda: os.path.exists(browser_log))
    return read(os.path.join(work, "preview.html")).decode("utf-8")


def string_pixels(rgb):
    """How many pixels are drawn in the string colour, #ce9178."""
    return sum(1 for i in range(0, len(rgb), 3)
               if abs(rgb[i] - 206) < 40 and abs(rgb[i + 1] - 145) < 40
               and abs(rgb[i + 2] - 120) < 40)


def open_page(path):
    """Opens `path` through the real open dialog."""
    click_button(lambda n: n.endswith("OPEN HTML FILE"))
    open_dialog = wait_for("the open dialog", lambda: next(iter(
        find("dialog", lambda n: True) + find("file chooser", lambda n: True)), None))
    click(wait_for("the file name field", lambda: next(iter(
        [f for f in find("text", lambda n: True, open_dialog) if focused(f)]), None)))
    type_text(path)
    xdotool("key", "Return")


def colourful_pixels(rgb):
    """How many pixels are clearly coloured rather than grey."""
    return sum(1 for i in range(0, len(rgb), 3)
               if max(rgb[i:i + 3]) - min(rgb[i:i + 3]) > 80)


def run(work, browser_log, program):
    screenshot("main-window.png", (0, 0, 1450, 950))
    paragraph = "<p>Your professional paragraph text content goes here.</p>"
    hero_end = "<h2>Your professional subheadline goes here</h2>\n</div>"

    # The editor holds the keyboard focus from the start: typing goes in at
    # once, after the template.
    if not focused(editor()):
        fail("the editor does not have the keyboard focus at start-up")
    type_text("[start]")
    expect_editor_ends_with("</html>[start]", "typing at start-up")

    # Click into the editor, click a palette button, type on: the keys reach
    # the editor, and Space does not press the button again.
    x, y, w, h = extents(editor())
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "1")
    xdotool("key", "ctrl+End")
    click_button("Paragraph Text")
    type_text("xyz")
    xdotool("key", "space")
    expect_editor_ends_with("[start]\n        " + paragraph + "\nxyz ",
                            "typing after a palette button")
    if editor_text().count(paragraph) != 1:
        fail("Space after the palette button inserted the paragraph again")

    # A fixed snippet, then the preview.
    click_button("Hero Section")
    type_text("[hero]")
    page = preview_page(work, browser_log)
    if not page.endswith(hero_end + "\n[hero]\n"):
        fail("the hero section and the text typed after it are not at the end of the page")
    if not page.startswith("<!DOCTYPE html>\n"):
        fail("the previewed page does not start with the template")
    address = read(browser_log).decode("utf-8").strip().splitlines()[-1]
    if not (address.startswith("file:///") and address.endswith("/preview.html")):
        fail("unexpected preview address " + address)
    type_text("[after preview]")
    expect_editor_ends_with("[hero][after preview]", "typing after a control-bar button")

    # The text prompt, answered from the keyboard; then typing goes on in the editor.
    click_button("H1 Main Title")
    h1 = dialog("H1")
    wait_for("the title field to have the focus",
             lambda: any(focused(f) for f in find("text", lambda n: True, h1)))
    type_text("Welcome")
    xdotool("key", "Return")
    wait_for("the H1 prompt to close", lambda: gone("H1"))
    type_text("[h1]")
    expect_editor_ends_with("[after preview]\n        <h1>Welcome</h1>\n[h1]",
                            "typing after the text prompt")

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
    wait_for("the navigation dialog to close", lambda: gone("Nav"))
    type_text("[nav]")
    expected_nav = ('\n        <nav>\n    <a href="#" class="nav-logo">Acme</a>\n'
                    '    <ul class="nav-links">\n'
                    '        <li><a href="/index.html">Home</a></li>\n'
                    '        <li><a href="/about.html">About</a></li>\n'
                    '    </ul>\n</nav>\n')
    expect_editor_ends_with("[h1]" + expected_nav + "[nav]", "typing after the dialog")

    # A pricing grid too large to build: a warning names the largest that fits.
    click_button("Pricing Grid")
    dialog("Pricing")
    xdotool("key", "ctrl+a")
    type_text("70000")
    xdotool("key", "Return")
    warning = message_box("Pricing")
    wait_for("the warning's text", lambda: find(
        "label", lambda n: n.startswith("A pricing grid of 70,000 cards is too large to insert")
        and n.endswith("At most 62,672 cards fit."), warning))
    xdotool("key", "Return")
    wait_for("the warning to close", lambda: gone("Pricing"))
    type_text("[pricing]")
    expect_editor_ends_with("[nav][pricing]", "typing after the warning")

    # The selection menu: a line break at the cursor, then typing goes on.
    x, y, w, h = extents(editor())
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
    xdotool("click", "3")
    # The pop-up menu does not show in the accessibility tree: pick its third
    # entry, "Line Break (<br/>)", with the keys once it is drawn.
    time.sleep(0.5)
    xdotool("key", "--delay", "100", "Down", "Down", "Down", "Return")
    type_text("[menu]")
    expect_editor_ends_with("[pricing]<br/>[menu]", "typing after the selection menu")
    screenshot("after-snippets.png")

    page = preview_page(work, browser_log)
    if not page.endswith(hero_end + "\n[hero][after preview]\n        <h1>Welcome</h1>\n[h1]"
                         + expected_nav + "[nav][pricing]<br/>[menu]\n"):
        fail("the previewed page does not end with the snippets and the typing in order")

    # Open a page in Chinese, Japanese and emoji through the real file dialog.
    scripts = os.path.join(work, "scripts.html")
    lines = ["中文：欢迎使用网页编辑器，这是一个标题。",
             "日本語：ウェブページを手で書きます。",
             "Emoji: 🌐 📂 💾 📚 😀 ❤ 🎉 👍"]
    with open(scripts, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    open_page(scripts)
    expect_editor_ends_with(lines[-1] + "\n", "the opened page")
    type_text("[opened]")
    expect_editor_ends_with(lines[-1] + "\n[opened]", "typing after the open dialog")

    # The editor draws every script, the emoji in colour: the column of each
    # emoji holds coloured pixels, in a page whose other text is all grey.
    # Qt counts offsets in UTF-16 units, and reports a plain text pane's
    # characters all on its first line, so only their left and right edges
    # are used.
    x, y, w, h = extents(editor())
    crop = (x, y, min(w, 900), 120)
    screenshot("editor-scripts.png", crop)
    text, pane = editor_text(), editor().queryText()
    for emoji in lines[-1].split()[1:]:
        offset = len(text[:text.index(emoji)].encode("utf-16-le")) // 2
        left, _, width, _ = pane.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        if colourful_pixels(screen_rgb((left, y, width, crop[3]))) < 10:
            fail(f"the emoji {emoji} is not drawn in colour (see editor-scripts.png)")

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
    if read(saved).decode("utf-8") != "\n".join(lines) + "\n[opened]\n":
        fail("the saved page differs from the editor text")
    type_text("[saved]")
    expect_editor_ends_with("[opened][saved]", "typing after the save dialog")

    # A big page: a double quote typed at its top pairs with the next quote and
    # flips every string after it, so the whole view takes the string colour
    # at once; undo brings the colours back.
    big = os.path.join(work, "big.html")
    with open(big, "w", encoding="utf-8") as f:
        for i in range(30000):
            f.write(f'<p class="c{i % 7}">line {i} of a big page</p>\n')
    open_page(big)
    expect_editor_ends_with("line 29999 of a big page</p>\n", "the big page")
    xdotool("key", "ctrl+Home")
    x, y, w, h = extents(editor())
    lower = (x, y + h // 2, min(w, 900), h // 2 - 20)
    before = string_pixels(screen_rgb(lower))
    type_text('"')
    wait_for("the strings after the quote to be coloured",
             lambda: string_pixels(screen_rgb(lower)) > 3 * before + 2000, timeout=10)
    screenshot("big-page-quote.png", (x, y, min(w, 900), h))
    xdotool("key", "ctrl+z")
    wait_for("the colours to come back after undo",
             lambda: string_pixels(screen_rgb(lower)) < 2 * before + 500, timeout=10)
    if not editor_text().startswith('<p class="c0">'):
        fail("undo did not take the quote away")

    # Close the window: the geometry goes to config.txt.
    close_main_window()
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end after the close request")
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if not re.fullmatch(r"1450x950\+-?\d+\+-?\d+", config):
        fail("unexpected config.txt content " + repr(config))


def run_with_huge_stored_window(work, env):
    """A stored window far larger than the screen opens on it, at its size."""
    with open(os.path.join(work, "config.txt"), "w") as f:
        f.write("32767x32767+0+0")
    program = start_program(work, env)
    try:
        d = xdisplay.Display()
        screen = d.screen()
        width, height = screen.width_in_pixels, screen.height_in_pixels
        d.close()
        x, y, w, h = extents(main_window_shown()[0])
        if x < 0 or y < 0 or x + w > width or y + h > height:
            fail(f"the window at {x},{y} {w}x{h} does not lie on the {width}x{height} screen")
        if (w, h) != (width, height):
            fail(f"the window is {w}x{h}, not the screen's {width}x{height}")
        if not focused(editor()):
            fail("the editor does not have the keyboard focus at start-up")
        close_main_window()
        program.wait(timeout=15)
    finally:
        if program.poll() is None:
            program.kill()
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if config != f"{width}x{height}+0+0":
        fail("unexpected config.txt content after the huge window " + repr(config))


if __name__ == "__main__":
    main()
