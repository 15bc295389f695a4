#!/usr/bin/env python3
"""Start-up to a mapped main window, and the resident memory a second after,
for one or more builds side by side in the same run, taken in turns so that
the machine's load falls on each alike. The live preview is never shown (a
settings folder of the run's own). Taken by hand, never asserted:

    tests/e2e/with_display.sh --screen 1600x1000x24 -- \\
        /usr/bin/python3 bench/start_figures.py [--runs 15] BINARY...
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import realwindow  # noqa: E402


def mapped(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                            "--name", "^Pagewright"], capture_output=True, text=True)
    return bool(found.stdout.split())


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def one_start(binary, work):
    env = realwindow.qt_environment(accessible=False)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["XDG_STATE_HOME"] = os.path.join(work, "state")
    realwindow.store_window(work, "1450x950+0+0")
    started = time.monotonic()
    process = subprocess.Popen([binary], cwd=work, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while not mapped(process.pid):
            if time.monotonic() - started > 30:
                raise SystemExit(f"{binary}: no window in 30 s")
            time.sleep(0.002)
        shown = (time.monotonic() - started) * 1000
        time.sleep(1.0)
        return shown, rss_kib(process.pid)
    finally:
        process.kill()
        process.wait()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("binaries", nargs="+")
    args = p.parse_args()
    figures = {b: ([], []) for b in args.binaries}
    for _ in range(args.runs):
        for binary in args.binaries:
            work = tempfile.mkdtemp(prefix="pagewright-start ")
            try:
                shown, rss = one_start(os.path.abspath(binary), work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
            figures[binary][0].append(shown)
            figures[binary][1].append(rss)
    for binary, (shown, rss) in figures.items():
        print(f"{binary}: window mapped after {statistics.median(shown):.0f} ms median "
              f"(min {min(shown):.0f}, max {max(shown):.0f}); resident memory "
              f"{statistics.median(rss) / 1024:.1f} MiB median "
              f"(min {min(rss) / 1024:.1f}, max {max(rss) / 1024:.1f}), {len(shown)} starts",
              flush=True)


if __name__ == "__main__":
    main()
