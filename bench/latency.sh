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

# Wide enough for the dialogs to sit beside the 1450×950 main window.
exec bash "$here/../tests/e2e/with_display.sh" --screen 2700x1000x24 -- \
    /usr/bin/python3 "$here/latency.py" "$@"
