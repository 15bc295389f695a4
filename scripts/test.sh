#!/usr/bin/env bash
# Installs what is missing, builds Pagewright with its tests and runs them all.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_pagewright -DBUILD_TESTING=ON
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900
