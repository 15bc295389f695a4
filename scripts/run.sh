#!/usr/bin/env bash
# Installs what is missing, builds Pagewright and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build_pagewright "$BUILD_DIR" -DBUILD_TESTING=OFF
exec "$BUILD_DIR/src/pagewright"
