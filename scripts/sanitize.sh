#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own (build-sanitize; build/ is left alone) and runs
# every test under them. A memory fault, a leak or undefined behaviour in any
# test program, or in a daemon or plug-in it starts, fails that test.
#
#   scripts/sanitize.sh                 build, then run the whole suite
#   scripts/sanitize.sh -R Placeholder  extra arguments go to ctest
#
# JOBS (default 4) sets the build's and ctest's parallelism,
# SANITIZE_BUILD_DIR the build folder.
source "$(dirname "$0")/common.sh"
install_packages

BUILD=${SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}
JOBS=${JOBS:-4}
FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
LAUNCHER=()
if command -v ccache >/dev/null; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# Benchmarks are left out: they are no tests.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
nice cmake --build "$BUILD" -j "$JOBS"

# Leaks are reported at the end of each program; the suppressions name only
# what Qt keeps on purpose until the process ends. A program that crashes
# dies of its signal as in the normal build (tests start plug-ins that crash
# on purpose and look at how they ended).
export ASAN_OPTIONS="detect_leaks=1:detect_odr_violation=0:check_initialization_order=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitize-leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
cd "$BUILD"
nice ctest -j "$JOBS" --timeout 900 --output-on-failure "$@"
