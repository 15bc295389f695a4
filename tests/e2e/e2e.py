#!/usr/bin/env python3
"""Uses Pagewright as a person does: real clicks and keystrokes (xdotool) on
the real window, with the buttons found through the accessibility tree by the
labels they show."""
import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

import pyatspi
from Xlib import display as xdisplay

import devtools
import realwindow
from realwindow import (click, click_button, close_main_window, dialog, extents, find,
                        focused, gone, main_window_shown, message_box, screen_rgb, type_text,
                        wait_for, xdotool)

BINARY, ARTIFACTS = sys.argv[1], sys.argv[2]
# A small program of the test's own that drags a file onto the window.
DRAG_SOURCE = sys.argv[3] if len(sys.argv) > 3 else None


def fail(message):
    print("FAIL:", message, flush=True)
    screenshot("failure.png")
    sys.exit(1)


realwindow.configure(on_failure=fail, wait_timeout=20.0)


def screenshot(name, crop=None):
    """Writes the screen, or the part `crop` = (x, y, w, h) of it, to the artifacts."""
    realwindow.screenshot(os.path.join(ARTIFACTS, name), crop)


# --- the test -----------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def log(message):
    print("e2e:", message, flush=True)


def main():
    realwindow.prepare_desktop()
    work = tempfile.mkdtemp(prefix="pagewright e2e ")
    browser_log = os.path.join(work, "browser.log")
    browser = os.path.join(work, "record-browser")
    with open(browser, "w") as f:
        f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "' + browser_log + '"\n')
    os.chmod(browser, 0o755)

    env = realwindow.program_environment(browser)
    # Recovery copies stay in the run's own folder, never in the user's.
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    # So do the user settings (whether the line numbers are shown).
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    # Warnings group digits as the locale does; the texts below are English's.
    env["LC_NUMERIC"] = "en_US.UTF-8"
    env.pop("LC_ALL", None)
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        run(work, browser_log, program)
    finally:
        realwindow.stop_program(program)
    run_keys(work, env)
    run_killed_and_restored(work, env)
    run_with_pipe_in_recovery_folder(work, env)
    run_with_huge_stored_window(work, env)
    run_with_window_partly_off_screen(work, env)
    run_page_on_disk(work, env)
    run_html_aids(work, env)
    run_memory_limit(work, env)
    run_current_page(work, env)
    run_gutter_and_drop(work, env)
    run_live_preview(work, env)
    run_live_preview_drawn(work, env)
    run_big_replace_all(work, env)
    shutil.rmtree(work, ignore_errors=True)
    log("all checks passed")


def in_live_preview(node):
    """True for the nodes of the page shown in the live preview."""
    while node is not None:
        if node.name == "Live preview":
            return True
        node = node.parent
    return False


def editor():
    """The editor pane: the main window's one multi-line text field beside the page's own."""
    return wait_for("the editor", lambda: next((
        n for n in find("text", root=main_window_shown()[0])
        if n.getState().contains(pyatspi.STATE_MULTI_LINE) and not in_live_preview(n)), None))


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


def tag_pixels(rgb):
    """How many pixels are drawn in the tag colour, #569cd6."""
    return sum(1 for i in range(0, len(rgb), 3)
               if abs(rgb[i] - 86) < 40 and abs(rgb[i + 1] - 156) < 40
               and abs(rgb[i + 2] - 214) < 40)


def open_page(path):
    """Opens `path` through the real open dialog."""
    realwindow.choose_file(lambda n: n.endswith("OPEN HTML FILE"), path, "the open dialog")


def colourful_pixels(rgb):
    """How many pixels are clearly coloured rather than grey."""
    return sum(1 for i in range(0, len(rgb), 3)
               if max(rgb[i:i + 3]) - min(rgb[i:i + 3]) > 80)


def selected_range():
    """The editor's selection as (start, end), read through its accessible text."""
    start, end = editor().queryText().getSelection(0)
    return start, end


def run_find_and_replace():
    """On the big page: Ctrl+F and a word select its first match, Return the
    second; Ctrl+H and Replace All change every one, and Ctrl+Z brings the
    page back whole. Leaves the cursor at the top of the page."""
    page = editor_text()
    xdotool("key", "ctrl+Home")
    xdotool("key", "ctrl+f")
    field = wait_for("the find field", lambda: next(iter(find("text", "Find")), None))
    wait_for("the focus in the find field", lambda: focused(field))
    type_text("big")
    first = page.find("big")
    second = page.find("big", first + 1)
    wait_for("the first match selected", lambda: selected_range() == (first, first + 3))
    xdotool("key", "Return")
    wait_for("the second match selected", lambda: selected_range() == (second, second + 3))
    screenshot("find-bar.png")

    xdotool("key", "ctrl+h")
    replace_field = wait_for("the replace field",
                             lambda: next(iter(find("text", "Replace with")), None))
    click(replace_field)
    wait_for("the focus in the replace field", lambda: focused(replace_field))
    type_text("huge")
    click_button("Replace All")
    wait_for("the page replaced", lambda: "big" not in editor_text(), timeout=10)
    if editor_text() != page.replace("big", "huge"):
        fail("Replace All did not replace exactly every match")
    wait_for("the count of replacements",
             lambda: find("label", f"Replaced {page.count('big'):,}"), timeout=10)
    screenshot("replaced.png")

    xdotool("key", "Escape")
    wait_for("the focus back in the editor", lambda: focused(editor()))
    xdotool("key", "ctrl+z")
    wait_for("the page back whole after one undo", lambda: editor_text() == page, timeout=10)

    # A regular expression's Replace All is made off the window's thread and
    # taken when done; its captures are put in.
    xdotool("key", "ctrl+h")
    click(wait_for("the expression check box",
                   lambda: next(iter(find("check box", "Regular expression")), None)))
    click(field)
    xdotool("key", "ctrl+a")
    type_text("b(i)g")
    click(replace_field)
    xdotool("key", "ctrl+a")
    type_text("[\\1]")
    click_button("Replace All")
    wait_for("the expression's replacements", lambda: "big" not in editor_text(), timeout=20)
    if editor_text() != page.replace("big", "[i]"):
        fail("Replace All with an expression did not put in the captures")
    click(find("check box", "Regular expression")[0])
    xdotool("key", "Escape")
    wait_for("the focus back in the editor", lambda: focused(editor()))
    xdotool("key", "ctrl+z")
    wait_for("the page back whole after the second undo", lambda: editor_text() == page,
             timeout=10)
    xdotool("key", "ctrl+Home")


def check_typing_emoji_and_shift_return():
    """An emoji typed between letters reaches the text, and Shift+Return breaks
    the line as Return does; the keys then take it all away again."""
    type_text("a\U0001F600b")
    expect_editor_ends_with("[start]a\U0001F600b", "typing an emoji")
    xdotool("key", "shift+Return")
    type_text("c")
    expect_editor_ends_with("[start]a\U0001F600b\nc", "Shift+Return")
    # c, the line feed, b, the emoji (one step) and a.
    xdotool("key", "--delay", "50", *["BackSpace"] * 5)
    expect_editor_ends_with("</html>[start]", "erasing the emoji line")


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
    check_typing_emoji_and_shift_return()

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
             lambda: any(focused(f) for f in find("text", root=h1)))
    type_text("Welcome")
    xdotool("key", "Return")
    wait_for("the H1 prompt to close", lambda: gone("H1"))
    type_text("[h1]")
    expect_editor_ends_with("[after preview]\n        <h1>Welcome</h1>\n[h1]",
                            "typing after the text prompt")

    # The navigation dialog, filled in by typing.
    click_button("Navigation Menu")
    nav = dialog("Nav")
    fields = sorted(wait_for("the dialog's fields", lambda: find("text", root=nav)),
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
    expect_editor_ends_with(lines[-1], "the opened page")
    if editor_text() != "\n".join(lines):
        fail("the opened page's final line feed shows as one more line in the editor")
    type_text("[opened]")
    expect_editor_ends_with(lines[-1] + "[opened]", "typing after the open dialog")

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
    realwindow.choose_file(lambda n: n.endswith("SAVE HTML"), "mypage", "the save dialog")
    saved = os.path.join(work, "mypage.html")
    wait_for("the saved file", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0)
    if read(saved).decode("utf-8") != "\n".join(lines) + "[opened]\n":
        fail("the saved page differs from the editor text")
    type_text("[saved]")
    expect_editor_ends_with("[opened][saved]", "typing after the save dialog")

    # A page minified onto one line of a megabyte: the cursor goes into a tag
    # in its middle (through the accessible text: the pane has no horizontal
    # scroll bar), and typing there shows at once, in the tag's colour.
    unit = '<div class="card"><p title="t">one line</p></div><!-- c --> '
    minified = os.path.join(work, "minified.html")
    with open(minified, "w", encoding="utf-8") as f:
        f.write(unit * (1_000_000 // len(unit)) + "\n")
    open_page(minified)
    wait_for("the one-line page", lambda: editor().queryText().characterCount >= 999_000,
             timeout=20)
    text = editor().queryText()
    middle = text.getText(text.characterCount // 2, text.characterCount // 2 + 200)
    offset = text.characterCount // 2 + middle.index("<p") + 2
    text.setCaretOffset(offset)
    wait_for("the cursor in the middle of the line", lambda: text.caretOffset == offset)
    type_text("[mid]")
    wait_for("the typing in the middle of the line",
             lambda: text.getText(offset - 2, offset + 12) == "<p[mid] title=", timeout=10)
    if not focused(editor()):
        fail("the editor lost the keyboard focus on the one-line page")
    x, y, w, h = extents(editor())
    left, top, width, height = text.getCharacterExtents(offset + 1, pyatspi.DESKTOP_COORDS)
    if not (x <= left < x + w and y <= top < y + h):
        fail("the text typed in the middle of the line is not in view")
    screenshot("one-line-page.png", (x, y, min(w, 900), 120))
    # "[mid]" stands inside the tag: it is drawn in the tag colour, #569cd6.
    end_left, _, _, _ = text.getCharacterExtents(offset + 5, pyatspi.DESKTOP_COORDS)
    typed = screen_rgb((left, top, max(1, end_left - left), height))
    if tag_pixels(typed) < 10:
        fail("the text typed into the tag is not drawn in the tag colour (see one-line-page.png)")
    xdotool("key", "ctrl+z")
    wait_for("the typing in the middle to be undone",
             lambda: text.getText(offset - 2, offset + 7) == "<p title=", timeout=10)

    # A big page: a double quote typed at its top pairs with the next quote and
    # flips every string after it, so the whole view takes the string colour
    # at once; undo brings the colours back.
    big = os.path.join(work, "big.html")
    with open(big, "w", encoding="utf-8") as f:
        for i in range(30000):
            f.write(f'<p class="c{i % 7}">line {i} of a big page</p>\n')
    open_page(big)
    expect_editor_ends_with("line 29999 of a big page</p>", "the big page")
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

    open_latin1_page(work)
    run_find_and_replace()

    # Typing keeps a recovery copy; closing asks about the unsaved text, and
    # Discard closes and takes the copy away. The geometry goes to config.txt.
    type_text("[unsaved]")
    wait_for("the typing at the top", lambda: editor_text().startswith('[unsaved]<p class="c0">'))
    state = os.path.join(work, "state")
    wait_for("the recovery copy", lambda: any(
        copy_text(path).startswith("[unsaved]") for path in copies(state)), timeout=10)
    close_main_window()
    discard_on_closing("close-question.png")
    try:
        program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        fail("the program did not end after the close request")
    if os.listdir(os.path.join(state, "pagewright")):
        fail("the close left files in the recovery folder: "
             + ", ".join(os.listdir(os.path.join(state, "pagewright"))))
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if not re.fullmatch(r"1450x950\+-?\d+\+-?\d+", config):
        fail("unexpected config.txt content " + repr(config))


def open_latin1_page(work):
    """A page in Latin-1 is refused with a warning that names its first byte
    that is not UTF-8; the editor keeps its text."""
    lines = ["<html>", "<body>", "<p>Cr\u00e8me br\u00fbl\u00e9e</p>", "</body>", "</html>"]
    page = os.path.join(work, "latin1.html")
    with open(page, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")
    column = lines[2].index("\u00e8") + 1
    said = f"not UTF-8: line 3, column {column}, byte 0xE8"
    before = editor().queryText().characterCount
    open_page(page)
    warning = message_box("Open HTML File")
    wait_for("the warning's text", lambda: find(
        "label", lambda n: n.startswith(page + " was not opened: " + said), warning))
    screenshot("not-utf8-warning.png")
    xdotool("key", "Return")
    wait_for("the warning to close", lambda: gone("Open HTML File"))
    if editor().queryText().characterCount != before:
        fail("the refused page changed the editor text")


def copies(state):
    """The recovery copies in the state folder `state`."""
    return sorted(glob.glob(os.path.join(state, "pagewright", "*.copy")))


def copy_text(path):
    """The text a recovery copy holds: raw UTF-16 after its header; a copy
    replaced meanwhile reads as empty."""
    try:
        body = read(path).split(b"\n\n", 1)[1]
    except (OSError, IndexError):
        return ""
    return body.decode("utf-16-le", "surrogatepass")


def discard_on_closing(shot):
    """Answers Discard to the question that a close with unsaved text asks."""
    question = message_box("Pagewright")
    wait_for("the question's text", lambda: find(
        "label", "The page has changes that are not saved. Save them before closing?",
        question))
    screenshot(shot)
    click_button("Discard", question)


def run_keys(work, env):
    """The window's keys, pressed while the editor holds the focus: Ctrl+O
    opens a page, Ctrl+G goes to a line and shows it in the middle, Ctrl+S
    saves to the page opened without a dialog, Ctrl+plus makes the lines
    taller."""
    page = os.path.join(work, "keys.html")
    content = "".join(f"<p>line {i}</p>\n" for i in range(1, 301))
    with open(page, "w", encoding="utf-8") as f:
        f.write(content)
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        xdotool("key", "ctrl+o")
        click(realwindow.file_name_field(realwindow.file_dialog("the open dialog (Ctrl+O)")))
        type_text(page)
        xdotool("key", "Return")
        expect_editor_ends_with("<p>line 299</p>\n<p>line 300</p>", "the page opened with Ctrl+O")
        wait_for("the page's name in the title",
                 lambda: main_window_shown()[0].name.endswith(" — keys.html"))

        xdotool("key", "ctrl+g")
        prompt = dialog("Go to Line")
        wait_for("the line field to have the focus", lambda: [
            n for n in find("spin button", root=prompt) + find("text", root=prompt)
            if focused(n)])
        xdotool("key", "ctrl+a")
        type_text("200")
        xdotool("key", "Return")
        wait_for("the Go to Line prompt to close", lambda: gone("Go to Line"))
        offset = content.index("<p>line 200</p>")
        text = editor().queryText()
        wait_for("the caret at the start of line 200", lambda: text.caretOffset == offset)
        x, y, w, h = extents(editor())
        _, top, _, height = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        if abs(top + height // 2 - (y + h // 2)) > h // 6:
            fail(f"line 200 is shown at {top}, not in the middle of the editor ({y} to {y + h})")
        screenshot("go-to-line.png", (x, y, min(w, 900), h))

        type_text("[keys]")
        wait_for("the typing at line 200",
                 lambda: text.getText(offset, offset + 6) == "[keys]", timeout=10)
        xdotool("key", "ctrl+s")
        # The page keeps its bytes: its final line feed is not doubled.
        saved = content[:offset] + "[keys]" + content[offset:]
        wait_for("Ctrl+S to write the page",
                 lambda: read(page).decode("utf-8", "replace") == saved, timeout=10)
        if find("dialog") or find("file chooser"):
            fail("Ctrl+S on an opened page showed a dialog")
        if not focused(editor()):
            fail("the editor lost the keyboard focus to Ctrl+S")

        xdotool("key", "ctrl+plus")
        wait_for("Ctrl+plus to make the lines taller", lambda: text.getCharacterExtents(
            offset, pyatspi.DESKTOP_COORDS)[3] > height)
        screenshot("zoomed.png", (x, y, min(w, 900), h))
        if editor_text() != saved[:-1]:
            fail("the zoom keys changed the text")

        # The save dialog of Ctrl+Shift+S starts with the current page's name.
        xdotool("key", "ctrl+shift+s")
        field = realwindow.file_name_field(realwindow.file_dialog("the save dialog (Ctrl+Shift+S)"))
        name = field.queryText()
        wait_for("the page's name in the save dialog",
                 lambda: name.getText(0, name.characterCount) == "keys.html")
        xdotool("key", "Escape")
        wait_for("the save dialog to close", lambda: not find("dialog"))

        # Everything is saved: the window closes without a question.
        close_main_window()
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)


def run_html_aids(work, env):
    """The help while HTML is typed: Return under an indented <div> starts
    the new line a level deeper, "</" finishes "</div>" (and typing the end
    tag by hand still gives it once), Ctrl+/ comments a line out and back in,
    and class="h offers the page's own class names in a list that a screen
    reader sees, from which Return takes "hero"."""
    env = dict(env, XDG_STATE_HOME=os.path.join(work, "state-aids"))
    page = os.path.join(work, "aids.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write("<html>\n<head>\n<style>\n    .hero { color: white; }\n    .help { }\n"
                "</style>\n</head>\n<body>\n    <div>")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        xdotool("key", "ctrl+o")
        click(realwindow.file_name_field(realwindow.file_dialog("the open dialog (Ctrl+O)")))
        type_text(page)
        xdotool("key", "Return")
        expect_editor_ends_with("<body>\n    <div>", "the page opened")
        click(editor())
        xdotool("key", "ctrl+End")

        xdotool("key", "Return")
        expect_editor_ends_with("    <div>\n        ", "Return under an indented <div>")
        type_text("<p>a</p>")
        expect_editor_ends_with("        <p>a</p>", "an end tag typed by hand")
        xdotool("key", "Return")
        type_text("</")
        expect_editor_ends_with("<p>a</p>\n        </div>", "</ finishing the div")

        xdotool("key", "ctrl+slash")
        expect_editor_ends_with("\n        <!-- </div> -->", "Ctrl+/ commenting the line out")
        xdotool("key", "ctrl+slash")
        expect_editor_ends_with("<p>a</p>\n        </div>", "Ctrl+/ bringing the line back")

        xdotool("key", "End", "Return")
        type_text('<p class="h')
        lists = wait_for("the list of class names", lambda: [
            n for n in find("list", "Completions") if n.childCount == 2])
        names = [lists[0].getChildAtIndex(i).name for i in range(2)]
        if names != ["hero", "help"]:
            fail(f"the list offers {names}, not the page's hero and help")
        screenshot("completion-list.png")
        if not focused(editor()):
            fail("the completion list took the keyboard focus from the editor")
        xdotool("key", "Return")
        expect_editor_ends_with('        <p class="hero', "the class taken from the list")
        type_text('">')
        expect_editor_ends_with('        <p class="hero">', "typing on after the list")
    finally:
        realwindow.stop_program(program)


def run_killed_and_restored(work, env):
    """A program killed with SIGKILL leaves its recovery copy; the next start
    offers it, and Restore brings the text back exactly."""
    state = env["XDG_STATE_HOME"]
    typed = "<p>typed before the kill</p>"
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        if not focused(editor()):
            fail("the editor does not have the keyboard focus at start-up")
        type_text(typed)
        expect_editor_ends_with("</html>" + typed, "typing before the kill")
        before_kill = editor_text()
        wait_for("the recovery copy", lambda: any(
            copy_text(path) == before_kill + "\n" for path in copies(state)), timeout=10)
        program.kill()
        program.wait()
    finally:
        realwindow.stop_program(program)

    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        offer = message_box("Pagewright")
        wait_for("the offer's text", lambda: find(
            "label", lambda n: n.startswith("Pagewright stopped without closing"), offer))
        screenshot("restore-question.png")
        click_button("Restore", offer)
        wait_for("the offer to close", lambda: gone("Pagewright"))
        wait_for("the restored text", lambda: editor_text() == before_kill, timeout=10)
        # The restored text is unsaved: closing asks.
        close_main_window()
        discard_on_closing("close-question-after-restore.png")
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)
    if copies(state):
        fail("copies left after the restored text was discarded: " + ", ".join(copies(state)))


def run_with_pipe_in_recovery_folder(work, env):
    """A pipe named like a recovery copy holds nothing up: the window asks
    nothing about it and takes the keys typed, and the pipe stays as it was."""
    folder = os.path.join(env["XDG_STATE_HOME"], "pagewright")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    pipe = os.path.join(folder, "1-a.copy")
    os.mkfifo(pipe, 0o600)
    typed = "[past the pipe]"
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        if not focused(editor()):
            fail("the editor does not have the keyboard focus with a pipe in the recovery folder")
        type_text(typed)
        expect_editor_ends_with("</html>" + typed, "typing with a pipe in the recovery folder")
        if not gone("Pagewright"):
            fail("a question was asked about the pipe in the recovery folder")
        close_main_window()
        discard_on_closing("close-question-pipe.png")
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)
    if not stat.S_ISFIFO(os.lstat(pipe).st_mode):
        fail("the pipe in the recovery folder was not left as it was")
    os.unlink(pipe)


def run_with_huge_stored_window(work, env):
    """A stored window far larger than the screen opens on it, at its size."""
    realwindow.store_window(work, "32767x32767+0+0")
    program = realwindow.start_program_shown(BINARY, work, env, log)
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
        realwindow.stop_program(program)
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if config != f"{width}x{height}+0+0":
        fail("unexpected config.txt content after the huge window " + repr(config))


def run_with_window_partly_off_screen(work, env):
    """A stored window partly off the screen, but reachable, opens where it
    was and is written back unchanged."""
    realwindow.store_window(work, "640x480+-30+-4")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        x, y, w, h = extents(main_window_shown()[0])
        if (x, y, w, h) != (-30, -4, 640, 480):
            fail(f"the window opened at {x},{y} {w}x{h}, not where it was stored")
        close_main_window()
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)
    config = read(os.path.join(work, "config.txt")).decode("ascii")
    if config != "640x480+-30+-4":
        fail("the window partly off the screen was written back as " + repr(config))



def another_program_appends(path, line):
    """Another program adds `line` to the file at `path`, as a shell does."""
    subprocess.run(["sh", "-c", 'printf "%s\\n" "$1" >> "$2"', "sh", line, path], check=True)


def run_page_on_disk(work, env):
    """Another program changes the page opened: with nothing typed since the
    open, the page is loaded again and the window says so in passing; with
    text typed, Ctrl+S asks, and Reload brings the other program's text, the
    typed text one Ctrl+Z away. Then, started in a sticky folder where
    another account left preview.html, PREVIEW refuses it and starts no
    browser."""
    page = os.path.join(work, "on-disk.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write("<p>first</p>\n<p>second</p>\n")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        xdotool("key", "ctrl+o")
        click(realwindow.file_name_field(realwindow.file_dialog("the open dialog (Ctrl+O)")))
        type_text(page)
        xdotool("key", "Return")
        expect_editor_ends_with("<p>second</p>", "the page opened")

        another_program_appends(page, "<!-- one -->")
        told = message_box("Pagewright")
        wait_for("the passing word of the reload", lambda: find(
            "label", lambda n: "has been loaded again" in n, told))
        wait_for("the page loaded again", lambda: editor_text() == read(page).decode()[:-1])
        if not focused(editor()):
            fail("the passing word of the reload took the keyboard focus")
        screenshot("page-loaded-again.png")
        click_button("OK", told)
        wait_for("the passing word to close", lambda: gone("Pagewright"))

        # Back to the page, as a user does once the word has been read.
        click(editor())
        xdotool("key", "ctrl+End")
        type_text("[typed]")
        expect_editor_ends_with("[typed]", "typing after the reload")
        typed = editor_text()
        another_program_appends(page, "<!-- two -->")
        on_disk = read(page)
        xdotool("key", "ctrl+s")
        question = message_box("Pagewright")
        wait_for("the question's text", lambda: find(
            "label", lambda n: "was changed on disk by another program" in n, question))
        screenshot("changed-on-disk-question.png")
        click_button("Reload", question)
        wait_for("the question to close", lambda: gone("Pagewright"))
        wait_for("the other program's text", lambda: editor_text() == on_disk.decode()[:-1])
        if read(page) != on_disk:
            fail("the page on disk was written over although Reload was chosen")
        xdotool("key", "ctrl+z")
        wait_for("the typed text back after Ctrl+Z", lambda: editor_text() == typed)
        close_main_window()
        discard_on_closing("close-question-after-reload.png")
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)

    if os.geteuid() != 0:
        log("the planted preview.html case needs root to plant another account's file; skipped")
        return
    import pwd
    nobody = pwd.getpwnam("nobody")
    shared = os.path.join(work, "shared-tmp")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    planted = os.path.join(shared, "preview.html")
    with open(planted, "w") as f:
        f.write("<p>another account's file</p>\n")
    os.chown(planted, nobody.pw_uid, nobody.pw_gid)
    os.chmod(planted, 0o666)
    browser_log = os.path.join(work, "browser.log")
    browser_before = read(browser_log) if os.path.exists(browser_log) else b""
    program = realwindow.start_program_shown(BINARY, shared, env, log)
    try:
        click_button(lambda n: n.endswith("PREVIEW"))
        warning = message_box("Preview")
        wait_for("the refusal's reason", lambda: find("label", lambda n: n.startswith(
            f"The preview could not be written to {planted}:\nNot written: the file belongs "
            "to another account"), warning))
        screenshot("planted-preview-refused.png")
        xdotool("key", "Return")
        wait_for("the refusal to close", lambda: gone("Preview"))
        time.sleep(0.5)
        if (read(browser_log) if os.path.exists(browser_log) else b"") != browser_before:
            fail("a browser was started on the planted preview.html")
        if read(planted) != b"<p>another account's file</p>\n":
            fail("the planted preview.html received the page")
        close_main_window()
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)

def title_ends_with(tail):
    return main_window_shown()[0].name.endswith(tail)


def open_with_ctrl_o(path):
    xdotool("key", "ctrl+o")
    click(realwindow.file_name_field(realwindow.file_dialog("the open dialog (Ctrl+O)")))
    type_text(path)
    xdotool("key", "Return")
    wait_for("the open dialog to close", lambda: not find("file chooser") and not find("dialog"))


def run_current_page(work, env):
    """Undo across an open brings back the page it was: open a.html, type,
    Ctrl+O b.html, Ctrl+Z, Ctrl+S writes a.html and leaves b.html as it was;
    the title names the page and marks unsaved text."""
    a = os.path.join(work, "current-a.html")
    b = os.path.join(work, "current-b.html")
    with open(a, "w", encoding="utf-8") as f:
        f.write("<p>page a</p>\n")
    with open(b, "w", encoding="utf-8") as f:
        f.write("<p>page b</p>\n")
    b_bytes = read(b)
    realwindow.store_window(work, "1000x700+0+0")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        open_with_ctrl_o(a)
        expect_editor_ends_with("<p>page a</p>", "a.html opened with Ctrl+O")
        wait_for("a.html in the title", lambda: title_ends_with(" — current-a.html"))
        type_text("[typed]")
        expect_editor_ends_with("[typed]", "typing into a.html")
        wait_for("the unsaved mark in the title", lambda: title_ends_with(" — current-a.html *"))
        open_with_ctrl_o(b)
        expect_editor_ends_with("<p>page b</p>", "b.html opened with Ctrl+O")
        wait_for("b.html in the title", lambda: title_ends_with(" — current-b.html"))
        xdotool("key", "ctrl+z")
        expect_editor_ends_with("[typed]", "Ctrl+Z back across the open")
        wait_for("a.html, unsaved, in the title after Ctrl+Z",
                 lambda: title_ends_with(" — current-a.html *"))
        xdotool("key", "ctrl+s")
        wait_for("Ctrl+S to write a.html",
                 lambda: read(a).decode("utf-8", "replace") == "<p>page a</p>[typed]\n",
                 timeout=10)
        wait_for("the mark gone after Ctrl+S", lambda: title_ends_with(" — current-a.html"))
        if read(b) != b_bytes:
            fail(f"Ctrl+S after Ctrl+Z wrote into b.html: {read(b)!r}")
        if find("dialog") or find("file chooser"):
            fail("Ctrl+S on the page brought back by Ctrl+Z showed a dialog")
        close_main_window()
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)


def caret_line_pixels(box):
    """How many pixels of `box` carry the caret line's mark in the line numbers, #2a2d2e."""
    rgb = screen_rgb(box)
    return sum(1 for i in range(0, len(rgb), 3) if (rgb[i], rgb[i + 1], rgb[i + 2]) == (42, 45, 46))


def run_gutter_and_drop(work, env):
    """Line numbers at the left of the text: the caret's line marked, a click
    on a number selects its line, F11 hides them (and the choice holds at
    the next start) and shows them again. Then a file dragged from another
    program and dropped onto the window opens, shown from its top."""
    realwindow.store_window(work, "1000x700+0+0")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        x, y, w, h = extents(editor())
        strip = (x + 1, y + 1, 12, h - 2)
        xdotool("key", "ctrl+Home")
        wait_for("the caret's line marked in the line numbers",
                 lambda: caret_line_pixels(strip) > 20)
        screenshot("line-numbers.png", (x, y, min(w, 600), 200))

        # A click on the third number selects the third line, line feed and all.
        text = editor().queryText()
        _, top, _, height = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", str(x + 8), str(top + 2 * height + height // 2), "click", "1")
        lines = editor_text().split("\n")
        start = len(lines[0]) + len(lines[1]) + 2
        wait_for("the third line selected by a click on its number",
                 lambda: text.getNSelections() == 1
                 and tuple(text.getSelection(0)) == (start, start + len(lines[2]) + 1))

        xdotool("key", "F11")
        wait_for("F11 to hide the line numbers", lambda: caret_line_pixels(strip) == 0)
        screenshot("line-numbers-hidden.png", (x, y, min(w, 600), 200))
        close_main_window()
        program.wait(timeout=15)
        program = realwindow.start_program_shown(BINARY, work, env, log)
        x, y, w, h = extents(editor())
        xdotool("key", "ctrl+Home")
        time.sleep(0.5)
        if caret_line_pixels(strip) != 0:
            fail("the line numbers hidden with F11 came back at the next start")
        xdotool("key", "F11")
        wait_for("F11 to show the line numbers again", lambda: caret_line_pixels(strip) > 20)

        if not DRAG_SOURCE:
            log("no drag source given: the drop is left out")
        else:
            dropped = os.path.join(work, "dropped.html")
            content = "".join(f"<p>dropped line {i}</p>\n" for i in range(1, 401))
            with open(dropped, "w", encoding="utf-8") as f:
                f.write(content)
            source = subprocess.Popen([DRAG_SOURCE, dropped, "1200", "100"], cwd=work,
                                      env=realwindow.qt_environment(False, env),
                                      stdout=subprocess.PIPE, text=True)
            try:
                if source.stdout.readline().strip() != "shown":
                    fail("the drag source did not start")
                time.sleep(1.0)
                # Pressed on the source, dragged in steps across to the
                # editor, and let go there: the drag of a file manager.
                xdotool("mousemove", "1280", "160")
                xdotool("mousedown", "1")
                for step in range(1, 21):
                    xdotool("mousemove", str(1280 - step * (1280 - (x + w // 2)) // 20),
                            str(160 + step * (y + h // 2 - 160) // 20))
                    time.sleep(0.05)
                time.sleep(0.3)
                xdotool("mouseup", "1")
                answer = source.stdout.readline().strip()
                source.wait(timeout=10)
            finally:
                if source.poll() is None:
                    source.kill()
            if answer != "dropped 1":
                fail(f"the window did not take the dropped file ({answer!r})")
            wait_for("the page dropped onto the window to open",
                     lambda: editor_text().endswith("<p>dropped line 400</p>"), timeout=10)
            wait_for("the dropped page's name in the title",
                     lambda: title_ends_with(" — dropped.html"))
            text = editor().queryText()
            _, first_top, _, _ = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
            if not y <= first_top < y + 40:
                fail(f"the dropped page is not shown from its top (its first line at {first_top},"
                     f" the editor at {y})")
            screenshot("dropped.png", (x, y, min(w, 600), 200))
        close_main_window()
        program.wait(timeout=15)
    finally:
        realwindow.stop_program(program)


def address_space_in_use(pid):
    """The bytes of address space the process `pid` has mapped."""
    with open(f"/proc/{pid}/statm") as f:
        return int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")


def run_memory_limit(work, env):
    """Started under prlimit with 600 MB of address space beside what it
    needs to show its window: counting an expression that matches at every
    character of a 24 MB page and a Replace All whose new text would not fit
    leave the program running and saying so; the text stays and typing goes
    on."""
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        baseline = address_space_in_use(program.pid)
    finally:
        realwindow.stop_program(program)
    page = os.path.join(work, "big-and-limited.html")
    line = "ab" * 19 + "\n"
    lines = 24 * 1024 * 1024 // len(line)
    with open(page, "w", encoding="ascii") as f:
        f.write(line * lines)
    limit = baseline + (600 << 20)
    program = realwindow.start_program_shown(
        ["prlimit", f"--as={limit}", "--", BINARY], work, env, log)
    try:
        open_page(page)
        # The page's last line feed is the one the pane adds.
        size = len(line) * lines - 1
        wait_for("the big page opened",
                 lambda: editor().queryText().characterCount >= size, timeout=60)
        opened = editor().queryText().characterCount
        log(f"opened {opened} characters under the limit")
        xdotool("key", "ctrl+Home")
        xdotool("key", "ctrl+h")
        field = wait_for("the find field", lambda: next(iter(find("text", "Find")), None))
        click(wait_for("the expression check box",
                       lambda: next(iter(find("check box", "Regular expression")), None)))
        click(field)
        type_text("x*")
        wait_for("the count of an empty match at every place",
                 lambda: find("label", f"1 of {size + 1:,}"), timeout=120)
        if program.poll() is not None:
            fail("the program ended while counting under the memory limit")
        screenshot("memory-limit-count.png")

        click(find("check box", "Regular expression")[0])
        click(field)
        xdotool("key", "ctrl+a")
        type_text("a")
        replace_field = wait_for("the replace field",
                                 lambda: next(iter(find("text", "Replace with")), None))
        click(replace_field)
        type_text("z" * 1000)
        click_button("Replace All")
        wait_for("the refusal", lambda: find(
            "label", lambda n: n.startswith("Not replaced: the new text would be")), timeout=60)
        if program.poll() is not None:
            fail("the program ended on a Replace All past the memory limit")
        if editor().queryText().characterCount != opened:
            fail("the refused Replace All changed the text")
        screenshot("memory-limit-refused.png")

        xdotool("key", "Escape")
        wait_for("the focus back in the editor", lambda: focused(editor()))
        xdotool("key", "ctrl+Home")
        type_text("<")
        wait_for("typing after the refusal",
                 lambda: editor().queryText().getText(0, 3) == "<ab")
        close_main_window()
        discard_on_closing("close-question-memory-limit.png")
        program.wait(timeout=30)
    finally:
        realwindow.stop_program(program)



# --- Replace All on a big page -------------------------------------------------

def run_big_replace_all(work, env):
    """Replace All of every line's match on a 24 MB page: the label says how
    many were replaced, the top of the page holds the new text, a key typed
    after it lands, and Ctrl+Z twice brings the page back as it was opened."""
    page = os.path.join(work, "big-replace.html")
    line = '<p class="x">@@ some text of the page</p>\n'
    lines = 24 * 1024 * 1024 // len(line)
    with open(page, "w", encoding="ascii") as f:
        f.write(line * lines)
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        open_page(page)
        size = len(line) * lines - 1
        wait_for("the big page opened",
                 lambda: editor().queryText().characterCount >= size, timeout=60)
        xdotool("key", "ctrl+Home")
        xdotool("key", "ctrl+h")
        field = wait_for("the find field", lambda: next(iter(find("text", "Find")), None))
        click(field)
        type_text("@@")
        replace_field = wait_for("the replace field",
                                 lambda: next(iter(find("text", "Replace with")), None))
        click(replace_field)
        type_text("<b>")
        wait_for("the count", lambda: find("label", lambda n: n.endswith(f"of {lines:,}")),
                 timeout=60)
        click_button("Replace All")
        wait_for("the replacement", lambda: find("label", f"Replaced {lines:,}"), timeout=60)
        if program.poll() is not None:
            fail("the program ended on a big Replace All")
        head = editor().queryText().getText(0, len(line) + 1)
        if head != line.replace("@@", "<b>"):
            fail(f"the big Replace All left the top of the page as {head!r}")
        screenshot("big-replace-all.png")
        xdotool("key", "Escape")
        wait_for("the focus back in the editor", lambda: focused(editor()))
        xdotool("key", "ctrl+Home")
        type_text("q")
        wait_for("typing after the big Replace All",
                 lambda: editor().queryText().getText(0, 3) == "q<p")
        xdotool("key", "ctrl+z")
        xdotool("key", "ctrl+z")
        wait_for("the old text back",
                 lambda: editor().queryText().getText(0, len(line)) == line, timeout=30)
        # The page is as it was opened: it closes without a question.
        close_main_window()
        program.wait(timeout=30)
    finally:
        realwindow.stop_program(program)


# --- the live preview ---------------------------------------------------------

def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def go_to_line(line):
    xdotool("key", "ctrl+g")
    prompt = dialog("Go to Line")
    wait_for("the line field to have the focus", lambda: [
        n for n in find("spin button", root=prompt) + find("text", root=prompt) if focused(n)])
    xdotool("key", "ctrl+a")
    type_text(str(line))
    xdotool("key", "Return")
    wait_for("the Go to Line prompt to close", lambda: gone("Go to Line"))


def show_live_preview(port):
    """Ctrl+Alt+P, then the pane in the accessibility tree and a connection
    to its page through the engine's debugging port."""
    xdotool("key", "ctrl+alt+p")
    pane = wait_for("the live preview pane", lambda: next((
        n for window in main_window_shown()[:1] for n in realwindow.descendants(window)
        if n.name == "Live preview"), None))
    return pane, preview_page_connection(port)


def preview_page_connection(port):
    """The debugging connection to the preview's page, once it has one."""
    def connect():
        try:
            found = devtools.pages(port)
            return devtools.Page(found[0]["webSocketDebuggerUrl"]) if found else None
        except OSError:
            return None
    return wait_for("the preview's page on the debugging port", connect)


def in_page(page, expression):
    """The value of `expression` in the page's own world; None while the page is away."""
    try:
        return page.evaluate(expression)
    except (OSError, RuntimeError):
        return None


def stopped_notice_shown():
    return any(n.getState().contains(pyatspi.STATE_SHOWING) for n in find(
        "label", lambda n: n.startswith("The page does not answer")))


def run_live_preview(work, env):
    """Ctrl+Alt+P shows the page beside the code and it follows the typing in
    place: the page's own variables and its scroll stay. A click in the page
    puts the caret at the element's start tag, the caret's element is scrolled
    into view, a link goes to the browser, and a script that never ends stops
    only the page, never the editor."""
    env = dict(env)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "preview-config")
    port = free_port()
    env["QTWEBENGINE_REMOTE_DEBUGGING"] = str(port)
    browser_log = os.path.join(work, "browser.log")
    if os.path.exists(browser_log):
        os.remove(browser_log)
    # The window at its usual size, whatever the rounds before left.
    realwindow.store_window(work, "1450x950+0+0")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        pane, page = show_live_preview(port)
        wait_for("the template rendered with its style sheet", lambda: in_page(
            page, "getComputedStyle(document.body).backgroundColor") == "rgb(244, 247, 246)"
            and in_page(page, "!!document.querySelector('.container')"))
        if in_page(page, "typeof window.pagewright") != "undefined":
            fail("the page's scripts see the program's names")
        time.sleep(0.5)
        if not focused(editor()):
            fail("Ctrl+Alt+P took the keyboard focus from the editor")
        page.evaluate("window.kept = 'set by the page'")

        lines = editor_text().split("\n")
        content = next(i for i, line in enumerate(lines) if "ADD YOUR CONTENT BELOW" in line)
        go_to_line(content + 2)
        type_text('<div style="height:3000px">tall</div>')
        xdotool("key", "Return")
        type_text('<p id="typed">typed live <a href="https://example.org/linked">a link</a></p>')
        wait_for("the typed paragraph in the preview", lambda: in_page(
            page, "(document.getElementById('typed') || {}).textContent")
            == "typed live a link", timeout=10)
        if in_page(page, "window.kept") != "set by the page":
            fail("the page was loaded afresh while typing: its variable is gone")

        page.evaluate("window.scrollTo(0, 1500)")
        wait_for("the preview scrolled", lambda: in_page(page, "window.scrollY") == 1500)
        type_text(" more")
        wait_for("the text typed after the paragraph", lambda: "more" in (in_page(
            page, "document.querySelector('.container').textContent") or ""), timeout=10)
        time.sleep(0.3)
        if in_page(page, "window.kept") != "set by the page":
            fail("the page was loaded afresh while typing after the paragraph")
        if in_page(page, "window.scrollY") != 1500:
            fail(f"typing moved the preview's scroll to {in_page(page, 'window.scrollY')}")
        x, y, w, h = extents(pane)
        screenshot("live-preview.png", (x - 200, y, w + 200, h))

        # A click on the paragraph's text puts the caret at its start tag.
        page.evaluate("document.getElementById('typed').scrollIntoView()")
        time.sleep(0.2)
        rect = page.evaluate("(() => { const r = document.getElementById('typed')"
                             ".getBoundingClientRect(); return [r.left, r.top, r.height]; })()")
        xdotool("mousemove", "--sync", str(x + int(rect[0]) + 8), str(y + int(rect[1] + rect[2] / 2)))
        xdotool("click", "1")
        start = editor_text().index('<p id="typed">')
        text = editor().queryText()
        wait_for("the caret at the clicked element's start tag",
                 lambda: text.caretOffset == start, timeout=10)

        # A link opens in the browser; the pane stays on the page.
        link = page.evaluate("(() => { const r = document.querySelector('#typed a')"
                             ".getBoundingClientRect(); return [r.left + 4, r.top + r.height / 2]; })()")
        xdotool("mousemove", "--sync", str(x + int(link[0])), str(y + int(link[1])))
        xdotool("click", "1")
        wait_for("the link handed to the browser", lambda: os.path.exists(browser_log)
                 and "https://example.org/linked" in read(browser_log).decode())
        time.sleep(0.3)
        if in_page(page, "window.kept") != "set by the page":
            fail("the link was followed inside the preview")

        # The caret's element is brought into view.
        page.evaluate("window.scrollTo(0, 0)")
        wait_for("the preview at the top", lambda: in_page(page, "window.scrollY") == 0)
        go_to_line(content + 3)
        line = editor_text().split("\n")[content + 2]
        xdotool("key", "--repeat", str(len(line) - len(line.lstrip()) + 2), "Right")
        wait_for("the caret's paragraph scrolled into view", lambda: in_page(
            page, "(() => { const r = document.getElementById('typed').getBoundingClientRect();"
            " return window.scrollY > 0 && r.top >= 0"
            " && r.bottom <= document.documentElement.clientHeight + 1; })()"))

        # A script that never ends: the editor types on, the pane says so and
        # comes back once the script is gone.
        xdotool("key", "End")
        xdotool("key", "Return")
        type_text("<script>while (true) {}</script>")
        time.sleep(1.5)
        started = time.time()
        type_text("<b>typed on</b>")
        expect_editor_ends_with_line = '<script>while (true) {}</script><b>typed on</b>'
        wait_for("the editor taking keys beside a page that never ends", lambda:
                 expect_editor_ends_with_line in editor_text(), timeout=5)
        if time.time() - started > 3:
            fail(f"typing beside a never-ending script took {time.time() - started:.1f} s")
        wait_for("the pane saying the page does not answer",
                 lambda: stopped_notice_shown(), timeout=15)
        screenshot("live-preview-stopped.png", (x - 200, y, w + 200, h))
        if not focused(editor()):
            fail("the editor lost the keyboard focus when the page was stopped")
        xdotool("key", "Home")
        xdotool("key", "shift+End")
        xdotool("key", "Delete")
        wait_for("the script's line emptied in the editor, which kept the keyboard",
                 lambda: "while (true)" not in editor_text(), timeout=5)
        page.close()
        page = preview_page_connection(port)
        wait_for("the page back once the script is gone", lambda: in_page(
            page, "!!document.getElementById('typed')"), timeout=20)
        wait_for("the notice gone", lambda: not stopped_notice_shown())

        # Closing with the pane shown ends the program and the engine at once.
        engine = [int(p) for p in subprocess.run(
            ["pgrep", "-P", str(program.pid)], capture_output=True, text=True).stdout.split()]
        if not engine:
            fail("no engine process under the program")
        close_main_window()
        discard_on_closing("close-question-with-preview.png")
        program.wait(timeout=5)
        deadline = time.time() + 3
        while time.time() < deadline and any(os.path.exists(f"/proc/{p}") for p in engine):
            time.sleep(0.1)
        left = [p for p in engine if os.path.exists(f"/proc/{p}")
                and "zombie" not in open(f"/proc/{p}/status").read()]
        if left:
            fail(f"engine processes left after closing: {left}")
        settings = read(os.path.join(env["XDG_CONFIG_HOME"], "pagewright", "pagewright.ini")).decode()
        if "shown=true" not in settings:
            fail("the shown preview is not remembered: " + settings)
    finally:
        realwindow.stop_program(program)

def page_background_share(box):
    """The share of `box`'s pixels in the template's page colour (its top
    margin is all of it)."""
    rgb = screen_rgb(box)
    pixels = len(rgb) // 3
    hits = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == b"\xf4\xf7\xf6")
    return hits / max(1, pixels)


def run_live_preview_drawn(work, env):
    """The page is drawn in the pane, in the window itself: it follows the
    splitter and Ctrl+Alt+P hides and shows it, the editor keeping the
    keyboard throughout."""
    env = dict(env)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "preview-drawn-config")
    port = free_port()
    env["QTWEBENGINE_REMOTE_DEBUGGING"] = str(port)
    realwindow.store_window(work, "1450x950+0+0")
    program = realwindow.start_program_shown(BINARY, work, env, log)
    try:
        pane, page = show_live_preview(port)
        wait_for("the template rendered", lambda: in_page(
            page, "getComputedStyle(document.body).backgroundColor") == "rgb(244, 247, 246)")
        x, y, w, h = extents(pane)
        wait_for("the page drawn in the pane", lambda: page_background_share((x, y, w, 40)) > 0.5)
        if not focused(editor()):
            fail("showing the page took the keyboard from the editor")

        # The splitter's handle sits just left of the pane.
        xdotool("mousemove", "--sync", str(x - 2), str(y + h // 2))
        xdotool("mousedown", "1")
        xdotool("mousemove", "--sync", str(x - 202), str(y + h // 2))
        xdotool("mouseup", "1")
        wait_for("the pane wider after the splitter moved", lambda: extents(pane)[2] >= w + 150)
        x, y, w, h = extents(pane)
        wait_for("the page as wide as the pane", lambda: abs(
            (in_page(page, "window.innerWidth") or 0) - w) <= 4)
        wait_for("the page drawn across the wider pane",
                 lambda: page_background_share((x, y, 150, 40)) > 0.5)

        xdotool("key", "ctrl+alt+p")
        wait_for("the page gone from the window with the pane",
                 lambda: page_background_share((x + w // 2, y, w // 2, 40)) < 0.01)
        xdotool("key", "ctrl+alt+p")
        wait_for("the page back in the pane",
                 lambda: page_background_share((x, y, w, 40)) > 0.5)
        if not focused(editor()):
            fail("hiding and showing the page took the keyboard from the editor")
        type_text("z")
        wait_for("the key typed into the code", lambda: "z" in editor_text())
        close_main_window()
        discard_on_closing("close-question-with-preview-drawn.png")
        program.wait(timeout=5)
    finally:
        realwindow.stop_program(program)

if __name__ == "__main__":
    main()
