#!/usr/bin/env bash
# Runs a command in a display of its own: Xvfb, with no window manager and no
# compositor, a session bus of its own and a private XDG_RUNTIME_DIR. The
# command starts the accessibility bus on that session bus when it wants the
# accessibility tree (see realwindow.py).
#   with_display.sh [--screen WxHxDEPTH] [--xvfb-log FILE] -- COMMAND [ARG...]
# --screen defaults to 1600x1000x24. Without --xvfb-log, the X server's log
# goes to a temporary file, removed at the end. The exit status is the
# command's.
set -euo pipefail
screen=1600x1000x24
xvfb_log=
while (($#)); do
    case "$1" in
        --screen) screen="$2"; shift 2 ;;
        --xvfb-log) xvfb_log="$2"; shift 2 ;;
        --) shift; break ;;
        *) echo "with_display.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
if ((!$#)); then
    echo "usage: with_display.sh [--screen WxHxDEPTH] [--xvfb-log FILE] -- COMMAND [ARG...]" >&2
    exit 2
fi

temporary_log=
if [[ -z $xvfb_log ]]; then
    xvfb_log="$(mktemp -t xvfb.XXXXXX)"
    temporary_log="$xvfb_log"
fi
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and tells us its number. Without -noreset it
# resets whenever its last client leaves, and a client connecting just then is
# turned away.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "$screen" -nolisten tcp -noreset >"$xvfb_log" 2>&1 &
xvfb_pid=$!
# Wait for the server to be gone, so that the next run cannot meet it on its
# way out.
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
      rm -rf "$XDG_RUNTIME_DIR" ${temporary_log:+"$temporary_log"}' EXIT
read -r -t 20 display_number <&"$display_fd"
export DISPLAY=":$display_number"

# dbus-daemon says so on every start when it may not raise its file
# descriptor limit (as root in a container): not worth a line of output.
dbus-run-session -- "$@" 2> >(grep --line-buffered -v 'fd limit' >&2)
