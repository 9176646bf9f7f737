#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a folder of their own and runs one of them.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh list            the targets
#   scripts/fuzz.sh build           build them all, run none
#
# A run starts from the seeds in fuzz/corpus/TARGET and keeps what it learns
# in FUZZ_BUILD_DIR/corpus/TARGET (not in the tree). A finding stops the run
# and is written to FUZZ_BUILD_DIR/findings/TARGET/; the script then exits
# non-zero. FUZZ_BUILD_DIR defaults to build-fuzz, JOBS (build) to 4.
source "$(dirname "$0")/common.sh"
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
JOBS=${JOBS:-4}
CLANG_VERSION=14
FUZZ_PACKAGES=(clang-$CLANG_VERSION libclang-rt-$CLANG_VERSION-dev)

usage() {
    echo "usage: $0 TARGET SECONDS [libFuzzer options...] | list | build" >&2
    exit 2
}

targets() {
    sed -n 's/^corvane_fuzz_target(\([a-z_]*\) .*/\1/p' "$ROOT/fuzz/CMakeLists.txt"
}

build() {
    # The compiler and its fuzzing run-time; test.sh does not need them.
    install_packages "${FUZZ_PACKAGES[@]}"
    local flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
    flags+=" -fno-omit-frame-pointer -gline-tables-only"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_FUZZ=ON "${launcher[@]}" \
        -DCMAKE_C_COMPILER="clang-$CLANG_VERSION" -DCMAKE_CXX_COMPILER="clang++-$CLANG_VERSION" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
    nice cmake --build "$BUILD" -j "$JOBS" --target corvane_fuzz
}

[[ $# -ge 1 ]] || usage
case "$1" in
    list) targets; exit 0 ;;
    build) build; exit 0 ;;
esac
[[ $# -ge 2 ]] || usage
TARGET=$1
SECONDS_TO_RUN=$2
shift 2
targets | grep -qx "$TARGET" || { echo "no fuzz target '$TARGET' (see: $0 list)" >&2; exit 2; }
[[ "$SECONDS_TO_RUN" =~ ^[0-9]+$ ]] || usage

build
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/findings/$TARGET"
SEEDS=()
[[ -d "$ROOT/fuzz/corpus/$TARGET" ]] && SEEDS=("$ROOT/fuzz/corpus/$TARGET")
DICT=()
[[ -f "$ROOT/fuzz/dict/$TARGET.dict" ]] && DICT=(-dict="$ROOT/fuzz/dict/$TARGET.dict")

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen LANG=C LC_ALL=C
# The first folder takes what the run learns; the seeds are only read.
exec nice "$BUILD/fuzz/$TARGET" "$BUILD/corpus/$TARGET" "${SEEDS[@]}" "${DICT[@]}" \
    -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$BUILD/findings/$TARGET/" "$@"
