#!/usr/bin/env bash
# Runs preview_latency.py in a display of its own (see latency.sh).
#   bench/preview_latency.sh [preview_latency.py options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec bash "$here/../tests/e2e/with_display.sh" --screen 1600x1000x24 -- \
    /usr/bin/python3 "$here/preview_latency.py" "$@"
