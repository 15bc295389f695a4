#!/usr/bin/env bash
# Runs the end-to-end test: the real program in a real X window (Xvfb), with
# its own session bus and accessibility bus so the test can find the program's
# buttons by the labels they show.
#   run_e2e.sh PAGEWRIGHT_BINARY ARTIFACT_DIR [DRAG_SOURCE_BINARY]
set -euo pipefail
binary="$(realpath "$1")"
artifacts="$(realpath -m "$2")"
# The small program that drags a file onto the window; without it the drop
# is left out.
drag_source="${3:+$(realpath "$3")}"
mkdir -p "$artifacts"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

exec bash "$here/with_display.sh" --screen 1600x1000x24 --xvfb-log "$artifacts/xvfb.log" -- \
    /usr/bin/python3 "$here/e2e.py" "$binary" "$artifacts" ${drag_source:+"$drag_source"}
