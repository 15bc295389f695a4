# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

# Installs the named Debian packages that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The fonts the window is drawn with: Liberation stands in for Arial and
# Courier New, Noto Color Emoji draws the emoji, WenQuanYi Micro Hei (5 MB
# installed) draws Chinese and Japanese text. GIO finds the default browser.
# Qt WebEngine draws the live preview; its renderer, QtWebEngineProcess, is
# a package of its own.
BUILD_PACKAGES=(cmake ninja-build g++ make pkg-config qt6-base-dev libgl-dev libglib2.0-dev
                libbenchmark-dev fonts-liberation fonts-noto-color-emoji fonts-wqy-microhei
                qt6-webengine-dev libqt6webenginecore6-bin)

# What the tests need besides: the packaging checks, and a real X server, input
# events and the accessibility bus for the end-to-end test.
# The fuzz targets are built with clang and libFuzzer.
TEST_PACKAGES=(dpkg-dev desktop-file-utils appstream
               xvfb xdotool dbus at-spi2-core python3 python3-pyatspi python3-xlib
               clang libclang-rt-14-dev)

# build_pagewright DIR [cmake options...]
build_pagewright() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
