#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   1. the test suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. each fuzz target for a bounded time (FUZZ_SECONDS, default 60);
#   3. the whole suite of the normal build, the end-to-end test in a real X
#      window and the packaging checks included. Its summary ends the output.
# Stops at the first failure and exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

step() { printf '\n=== %s (%ss so far)\n' "$1" "$SECONDS"; }

step "sanitizer build"
build_pagewright "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DPAGEWRIGHT_SANITIZE=ON -DPAGEWRIGHT_BUILD_BENCHMARKS=OFF
step "test suite under the sanitizers"
(cd "$ROOT/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$ROOT/tests/fuzz/lsan.supp" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 \
        --exclude-regex '^(e2e_real_window|packaging_install)$')

step "fuzz build"
build_pagewright "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ \
    -DBUILD_TESTING=OFF -DPAGEWRIGHT_BUILD_BENCHMARKS=OFF -DPAGEWRIGHT_FUZZ=ON \
    -DPAGEWRIGHT_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
step "bounded fuzzing"
(cd "$ROOT/build-fuzz" && ctest --output-on-failure)

step "build"
build_pagewright "$BUILD_DIR" -DBUILD_TESTING=ON
step "test suite"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900
