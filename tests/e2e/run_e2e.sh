#!/usr/bin/env bash
# Runs the end-to-end test: the real program in a real X window (Xvfb), with
# its own session bus and accessibility bus so the test can find the program's
# buttons by the labels they show.
#   run_e2e.sh PAGEWRIGHT_BINARY ARTIFACT_DIR
set -euo pipefail
binary="$(realpath "$1")"
artifacts="$(realpath -m "$2")"
mkdir -p "$artifacts"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# Xvfb picks a free display and tells us its number. Without -noreset it
# resets whenever its last client leaves, and a client connecting just then is
# turned away.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$artifacts/xvfb.log" 2>&1 &
xvfb_pid=$!
# Wait for the server to be gone, so that the next run cannot meet it on its way out.
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
read -r -t 20 display_number <&"$display_fd"
export DISPLAY=":$display_number"

export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- /usr/bin/python3 "$here/e2e.py" "$binary" "$artifacts" 2> >(grep -v 'fd limit' >&2)
