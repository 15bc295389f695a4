#!/usr/bin/env python3
"""Key press to the live preview's page changed, in the real window: a key is
sent through XTest, and the page's own clock (a MutationObserver installed
through the engine's debugging port) stamps the first change of its DOM after
it. Both clocks are the machine's wall clock. Also the program's resident
memory with the pane shown. Run through preview_latency.sh.
    preview_latency.py --binary build/src/pagewright [--pages start,1mb] [--samples 30]"""
import argparse
import os
import shutil
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import devtools  # noqa: E402
import realwindow  # noqa: E402
from latency_pages import generated_page  # noqa: E402
from realwindow import type_text, wait_for, xdotool  # noqa: E402
from Xlib import X, XK, display as xdisplay  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

OBSERVER = """
window.__stamps = [];
new MutationObserver(() => window.__stamps.push(performance.timeOrigin + performance.now()))
    .observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
"""


def log(*parts):
    print("preview_latency:", *parts, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/status") as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
        except (OSError, StopIteration):
            pass
    return total


def family(pid):
    """`pid` and every process under it."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def measure(binary, page_name, samples, work):
    port = free_port()
    env = realwindow.program_environment("true")
    env["HOME"] = os.path.join(work, "home")
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    env["QTWEBENGINE_REMOTE_DEBUGGING"] = str(port)
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "pagewright"), exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "pagewright", "pagewright.ini"), "w") as f:
        f.write("[live_preview]\nshown=true\n")
    realwindow.store_window(work, "1450x950+0+0")
    program = realwindow.start_program_shown(binary, work, env, log)
    try:
        time.sleep(1.0)
        if page_name != "start":
            size = {"1mb": 1 << 20}[page_name]
            path = os.path.join(work, page_name + ".html")
            with open(path, "w") as f:
                f.write(generated_page(start_text(program, work), size))
            xdotool("key", "ctrl+o")
            realwindow.click(realwindow.file_name_field(realwindow.file_dialog("the open dialog")))
            type_text(path)
            xdotool("key", "Return")
        page = wait_for("the preview's page", lambda: connect(port), timeout=30)
        least = 0 if page_name == "start" else 1000
        wait_for("the page rendered", lambda: evaluate(
            page, f"document.querySelectorAll('.container *').length >= {least}"), timeout=60)
        time.sleep(2.0)
        # The caret at the end of a line inside the page's content.
        xdotool("key", "ctrl+End")
        for _ in range(8):
            xdotool("key", "Up")
        xdotool("key", "End")
        time.sleep(1.0)
        page.evaluate(OBSERVER)
        d = xdisplay.Display()
        code = d.keysym_to_keycode(XK.string_to_keysym("x"))
        results = []
        for i in range(samples):
            before = time.time() * 1000.0
            xtest.fake_input(d, X.KeyPress, code)
            d.sync()
            xtest.fake_input(d, X.KeyRelease, code)
            d.sync()
            stamp = None
            deadline = time.time() + 5
            while stamp is None and time.time() < deadline:
                stamp = page.evaluate(f"window.__stamps.find(t => t > {before}) || null")
                if stamp is None:
                    time.sleep(0.002)
            if stamp is None:
                log(f"{page_name}: sample {i}: no change of the page within 5 s")
                continue
            results.append(stamp - before)
            time.sleep(0.15)
        rss = rss_kib(family(program.pid))
        own = rss_kib([program.pid])
        return results, rss, own
    finally:
        realwindow.stop_program(program)


def start_text(program, work):
    """The start page, as PREVIEW writes it."""
    realwindow.click_button(lambda n: n.endswith("PREVIEW"))
    written = os.path.join(work, "preview.html")
    wait_for("the start page written", lambda: os.path.exists(written)
             and open(written).read().rstrip().endswith("</html>"))
    with open(written) as f:
        return f.read()


def connect(port):
    try:
        found = devtools.pages(port)
        return devtools.Page(found[0]["webSocketDebuggerUrl"]) if found else None
    except OSError:
        return None


def evaluate(page, expression):
    try:
        return page.evaluate(expression)
    except (OSError, RuntimeError):
        return None


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", default=os.path.join(HERE, "..", "build", "src", "pagewright"))
    p.add_argument("--pages", default="start,1mb")
    p.add_argument("--samples", type=int, default=30)
    args = p.parse_args()
    realwindow.configure(on_failure=lambda m: sys.exit("preview_latency: " + m), wait_timeout=30)
    realwindow.prepare_desktop()
    for name in args.pages.split(","):
        work = tempfile.mkdtemp(prefix="pagewright-preview-latency ")
        try:
            times, rss, own = measure(os.path.abspath(args.binary), name, args.samples, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if not times:
            log(f"{name}: no samples")
            continue
        print(f"{name}: key -> page changed, {len(times)} samples: median "
              f"{statistics.median(times):.1f} ms, p95 {percentile(times, 95):.1f} ms, "
              f"max {max(times):.1f} ms; resident memory {rss / 1024:.0f} MiB with the engine's "
              f"processes ({own / 1024:.0f} MiB the program alone)", flush=True)


if __name__ == "__main__":
    main()
