#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates the desktop entry and
# the AppStream metadata, starts the installed program and sees its window,
# and builds the Debian package and checks what it depends on and recommends.
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
app_pid=""
xvfb_pid=""
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true
    rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
app_id=example.pagewright.Pagewright
for f in bin/pagewright \
         share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/icons/hicolor/48x48/apps/$app_id.png; do
    [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The live preview's engine is a module the program loads on demand: the
# program itself never links the engine.
module="$(find "$work/prefix" -name libpagewright-preview.so)"
[ -n "$module" ] || { echo "not installed: the live preview's module"; exit 1; }
[ "$(dirname "$module")" = "$(realpath -m "$work/prefix/bin/$(cat "$build_dir/preview_module_folder.txt")")" ] \
    || { echo "the live preview's module is not where the program looks for it: $module"; exit 1; }
if readelf -d "$work/prefix/bin/pagewright" | grep -q 'libQt6WebEngine'; then
    echo "the program links the web engine itself"; exit 1
fi
desktop-file-validate "$work/prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/prefix/share/metainfo/$app_id.metainfo.xml"

# The installed program runs: in a working directory of its own, it opens its
# window, ends on the window's close request and leaves its settings there.
run_dir="$work/run"
mkdir -p "$run_dir"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Recovery copies, and the ones offered at start-up, come from here, never
# from the user's own state folder.
export XDG_STATE_HOME="$work/state"
# The system's Python, which has python3-xlib, as in the end-to-end test.
python=/usr/bin/python3
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && "$python" -c 'import Xlib' 2>/dev/null; then
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 20 display_number <&"$display_fd"
    export DISPLAY=":$display_number"
    (cd "$run_dir" && QT_QPA_PLATFORM=xcb exec "$work/prefix/bin/pagewright") &
    app_pid=$!
    window="$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$app_pid" \
                  --name '^Pagewright 1\.00 - ' | head -n 1)" || true
    [ -n "$window" ] || { echo "the installed program showed no window"; exit 1; }
    echo "window: $(xdotool getwindowname "$window")"
    # The request a window manager sends for the close button.
    "$python" - "$window" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                     data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
window.send_event(event)
d.flush()
PY
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && { echo "the installed program did not end on close"; exit 1; }
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { echo "the installed program ended with status $status"; exit 1; }
    # Read with a marker after it, so that a final line feed would show.
    settings="$(cat "$run_dir/config.txt"; echo '|')"
    [[ "$settings" =~ ^1450x950\+-?[0-9]+\+-?[0-9]+\|$ ]] \
        || { echo "settings written on close: ${settings%|}"; exit 1; }
else
    # Without an X server the window cannot be seen; the program must at least
    # start and keep running on the offscreen platform.
    echo "no Xvfb, xdotool or python3-xlib: only checking that the program keeps running"
    (cd "$run_dir" && QT_QPA_PLATFORM=offscreen exec "$work/prefix/bin/pagewright") &
    app_pid=$!
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || { echo "the installed program did not keep running"; exit 1; }
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
fi

(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build_dir/CPackConfig.cmake" >/dev/null)
deb="$(ls "$work"/deb/pagewright_*.deb)"
depends="$(dpkg-deb --field "$deb" Depends)"
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation fonts-noto-color-emoji \
              libqt6webenginewidgets6 libqt6webenginecore6-bin; do
    grep -q "$needed" <<<"$depends" || { echo "the package does not depend on $needed"; exit 1; }
done
recommends="$(dpkg-deb --field "$deb" Recommends)"
echo "Recommends: $recommends"
for wanted in "fonts-wqy-microhei | fonts-noto-cjk"; do
    grep -qF "$wanted" <<<"$recommends" || { echo "the package does not recommend $wanted"; exit 1; }
done
contents="$(dpkg-deb --contents "$deb")"
grep -q './usr/bin/pagewright' <<<"$contents" || { echo "no binary in the package"; exit 1; }
grep -q '/pagewright/libpagewright-preview.so' <<<"$contents" \
    || { echo "no live preview module in the package"; exit 1; }
echo "install and package: ok"
