#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates the desktop entry and
# the AppStream metadata, and builds the Debian package and checks what it
# depends on and recommends.
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
app_id=example.pagewright.Pagewright
for f in bin/pagewright \
         share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/icons/hicolor/48x48/apps/$app_id.png; do
    [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$work/prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/prefix/share/metainfo/$app_id.metainfo.xml"

(cd "$work" && cpack -G DEB -B "$work/deb" --config "$build_dir/CPackConfig.cmake" >/dev/null)
deb="$(ls "$work"/deb/pagewright_*.deb)"
depends="$(dpkg-deb --field "$deb" Depends)"
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation fonts-noto-color-emoji; do
    grep -q "$needed" <<<"$depends" || { echo "the package does not depend on $needed"; exit 1; }
done
recommends="$(dpkg-deb --field "$deb" Recommends)"
echo "Recommends: $recommends"
for wanted in xdg-utils "fonts-wqy-microhei | fonts-noto-cjk"; do
    grep -qF "$wanted" <<<"$recommends" || { echo "the package does not recommend $wanted"; exit 1; }
done
contents="$(dpkg-deb --contents "$deb")"
grep -q './usr/bin/pagewright' <<<"$contents" || { echo "no binary in the package"; exit 1; }
echo "install and package: ok"
