#!/usr/bin/env bash
# Runs latency.py in a display of its own: Xvfb without a compositor or a
# window manager, a session bus and an accessibility bus (the script finds the
# editors' text areas and buttons through the accessibility tree).
#   bench/latency.sh [latency.py options]      e.g. --editors pagewright,geany,kate
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in Xvfb xdotool dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "latency.sh: $tool is missing (see bench/README.md)" >&2; exit 1; }
done

# Xvfb picks a free display and tells us its number. Without -noreset it
# resets whenever its last client leaves, and a client connecting just then is
# turned away.
exec {display_fd}<> <(:)
log="$(mktemp -t latency-xvfb.XXXXXX)"
Xvfb -displayfd "$display_fd" -screen 0 2700x1000x24 -nolisten tcp -noreset >"$log" 2>&1 &
xvfb_pid=$!
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$log" "$XDG_RUNTIME_DIR"' EXIT
read -r -t 20 display_number <&"$display_fd"
export DISPLAY=":$display_number"

dbus-run-session -- /usr/bin/python3 "$here/latency.py" "$@" 2> >(grep --line-buffered -v 'fd limit' >&2)
