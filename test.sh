#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
source "$(dirname "$0")/scripts/common.sh"
install_packages
build_all
# Services the tests need run for the length of the test run.
cleanup() { [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
    Xvfb :97 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X97 ]] && break; sleep 0.1; done # ready before the tests start
    export CORVANE_TEST_DISPLAY=:97
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 300
