#!/usr/bin/env python3
"""A start with thousands of recovery copies left, in a real X window without
a window manager: lays down N copies (default 3,000), starts Pagewright and
times, from the start of the process, the main window being mapped, the one
question listing the copies being mapped, and, after Escape (which keeps the
copies), a key typed changing the editor's pixels: the editor takes keys.
Windows are found with xdotool every 10 ms and the accessibility bridge is
off (with it on, a question of 3,000 rows is slow to walk for the tools, not
for the program), so each figure is an upper bound. Taken by hand, never
asserted:

    tests/e2e/with_display.sh --screen 1600x1000x24 -- \\
        /usr/bin/python3 bench/recovery_start_window.py build/src/pagewright [N]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import realwindow  # noqa: E402

COPY = ("Pagewright recovery copy\nversion: 1\nwritten: 2026-01-0{d}T10:00:00.000Z\n"
        "characters: {c}\nlines: 1\nunits: {u}\n\n")


def lay_down(folder, count):
    os.makedirs(folder, mode=0o700)
    for i in range(count):
        text = f"<p>copy {i}</p>\n"
        with open(os.path.join(folder, f"{i + 1}-left.copy"), "wb") as f:
            f.write(COPY.format(d=1 + i % 9, c=len(text) - 1, u=len(text)).encode()
                    + text.encode("utf-16-le"))


def windows(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True)
    return found.stdout.split()


def until(probe, start, timeout=60.0):
    while time.time() - start < timeout:
        value = probe()
        if value:
            return time.time() - start
        time.sleep(0.01)
    raise SystemExit("timed out")


def main():
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    work = tempfile.mkdtemp(prefix="pagewright start ")
    env = realwindow.qt_environment(accessible=False)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    lay_down(os.path.join(work, "state", "pagewright"), count)
    start = time.time()
    program = realwindow.start_program(binary, work, env, quiet=True)
    try:
        window_s = until(lambda: windows("^Pagewright 1.00"), start)
        question_s = None
        if count:
            question_s = until(lambda: windows("^Pagewright$"), start)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            until(lambda: not windows("^Pagewright$"), start)
        time.sleep(0.3)
        # The editor's corner: typing at the end of the page scrolls it there.
        box = (300, 100, 600, 300)
        before = realwindow.grab(box)
        typed = time.time()
        subprocess.run(["xdotool", "key", "x"], check=True)
        keys_s = until(lambda: realwindow.grab(box) != before, typed)
        shown = "no question" if question_s is None else f"question {question_s:.2f} s"
        print(f"{count} copies: main window {window_s:.2f} s, {shown} from the start of "
              f"the process; a key typed once it is answered shows in {keys_s * 1000:.0f} ms")
    finally:
        realwindow.stop_program(program)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
