#!/usr/bin/env bash
# What a fresh clone costs to build and test on N cores:
#
#   scripts/build-cost.sh N [commit]
#
# Clones the committed tree (HEAD, or the commit given; uncommitted changes
# are left out) into a temporary folder, builds it the way ./test.sh does,
# without ccache, then runs the tests the way ./test.sh does, everything
# pinned to N cores with taskset. Prints the CPU seconds (user + system,
# which stay steady on a busy machine) and the wall time of the build and of
# the test run, the load before and after, and the slowest tests.
#
# BUILD_COST_CPUS picks the cores (a taskset list, default 0..N-1);
# BUILD_COST_KEEP=1 keeps the clone and its build for a closer look.
set -euo pipefail
N=${1:?usage: scripts/build-cost.sh N [commit]}
[[ $N =~ ^[1-9][0-9]*$ ]] || { echo "N must be a number of cores" >&2; exit 2; }
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
COMMIT=$(git -C "$ROOT" rev-parse --verify "${2:-HEAD}^{commit}")
CPUS=${BUILD_COST_CPUS:-0-$((N - 1))}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-build-cost.XXXXXX")
cleanup() { [[ ${BUILD_COST_KEEP:-0} == 1 ]] && echo "kept $WORK" || rm -rf "$WORK"; }
trap cleanup EXIT

git clone -q --no-checkout --shared "$ROOT" "$WORK/src"
git -C "$WORK/src" -c advice.detachedHead=false checkout -q --detach "$COMMIT"

# The clone's own build and test steps, so an old commit is measured as it
# was; a commit from before run_tests existed ran ctest on every core.
export CCACHE_DISABLE=1
unset BUILD_DIR
# shellcheck source=common.sh
source "$WORK/src/scripts/common.sh"
install_packages
if ! declare -F run_tests >/dev/null; then
    run_tests() { cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 300; }
fi
export -f build_all run_tests
export ROOT BUILD_DIR

# GNU time adds the CPU time of every process the step waited for,
# compilers and test programs included.
measure() { # label, command...
    local label=$1 rc=0; shift
    local load_before; load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    /usr/bin/time -f '%e %U %S' -o "$WORK/$label.time" taskset -c "$CPUS" "$@" >"$WORK/$label.log" 2>&1 || rc=$?
    read -r wall user sys <"$WORK/$label.time" || true
    printf '%-6s CPU %8.0f s  wall %7.0f s  (exit %d; load before %s, after %s)\n' \
        "$label" "$(echo "$user + $sys" | bc)" "$wall" "$rc" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" \
        >>"$WORK/summary"
    return "$rc"
}

echo "Measuring $(git -C "$ROOT" log -1 --format='%h %s' "$COMMIT" | cut -c1-72) on cores $CPUS"
status=0
measure build bash -c build_all || status=$?
steps=$(grep -c '^\[' "$WORK/build.log" || true)
warnings=$(grep -c 'warning:' "$WORK/build.log" || true)
if ((status == 0)); then
    measure tests bash -c run_tests || status=$?
fi
cat "$WORK/summary"
echo "build: $steps steps, $warnings warnings"
if [[ -f $WORK/tests.log ]]; then
    grep -E '^[0-9]+% tests passed' "$WORK/tests.log" || true
    echo "slowest tests (wall seconds):"
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$WORK/tests.log" |
        sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' | sort -rn | head -15 |
        awk '{printf "  %7.1f  %s\n", $1, $2}'
    grep -A200 -E '^The following tests FAILED' "$WORK/tests.log" || true
fi
exit "$status"
