#!/usr/bin/env bash
# FolderMirror against rsync on the same trees. A master of 10,000 files in
# 200 folders (about 100 MB); for each tool its own slave, mirrored:
#   first    into an empty slave
#   again    nothing changed
#   changed  after 1% of the master's files changed
#   crc      nothing changed, contents compared (FolderMirror CRC-32, rsync -c)
# FolderMirror runs with surplus deletion, as rsync -a --delete; neither
# waits for the disk. rsync runs as two processes (sender and receiver) side
# by side, FolderMirror as one: so the CPU seconds (user + system, all
# processes) are given beside the elapsed ones.
# Not a test: prints the medians of RUNS rounds and every round.
#
#   bench/mirror/run.sh [build-dir]      (RUNS=5 FILES=2000 for other sizes)
#
# Other work on the machine: LOAD=n runs n busy loops beside the tools for
# the whole benchmark (started and ended here); CPUS=6,7 pins the tools and
# those loops to these cores (as a parallel build on a machine of two
# cores). The loops run in this script's session, as a build started from
# the same shell: where the kernel groups processes by session for their
# share of the processor, rsync's three processes then get three shares to
# FolderMirror's one. LOAD_APART=1 starts them in a session of their own, as
# a build in another terminal or another user's work.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
RUNS=${RUNS:-3}
FILES=${FILES:-10000}
DIRS=${DIRS:-200}
MIRROR=$BUILD/bench/mirror_run
[ -x "$MIRROR" ] || { echo "no $MIRROR: build the tree first" >&2; exit 1; }
command -v rsync >/dev/null || { echo "rsync is not installed" >&2; exit 1; }

LOAD=${LOAD:-0}
CPUS=${CPUS:-}
PIN=()
[ -n "$CPUS" ] && PIN=(taskset -c "$CPUS")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-mirrorbench.XXXXXX")
LOAD_PIDS=()
cleanup() {
    for p in "${LOAD_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# Files of 4 to 16 KiB (10 KiB on average) of random bytes.
python3 - "$WORK/master" "$FILES" "$DIRS" <<'PY'
import os, random, sys
root, files, dirs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
for i in range(files):
    d = os.path.join(root, "dir%03d" % (i % dirs))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%05d.dat" % i), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(4096, 16384)))
PY

APART=()
[ "${LOAD_APART:-0}" = 1 ] && APART=(setsid)
for _ in $(seq "$LOAD"); do
    "${APART[@]}" "${PIN[@]}" bash -c 'while :; do :; done' >/dev/null 2>&1 &
    LOAD_PIDS+=($!)
done
# "elapsed cpu" seconds of one run of the command
# Each run starts with nothing waiting to be written, so that no run pays
# for the writing left by the one before.
timed() {
    sync
    /usr/bin/time -f '%e %U %S' -o "$WORK/last.time" "${PIN[@]}" "$@" >/dev/null 2>"$WORK/last.err" || { cat "$WORK/last.err" >&2; exit 1; }
    awk '{ printf "%.2f %.2f", $1, $2 + $3 }' "$WORK/last.time"
}
# Rewrites 1% of the master's files with new contents and a new time.
change_one_percent() {
    python3 - "$WORK/master" "$1" <<'PY'
import os, random, sys
root, seed = sys.argv[1], int(sys.argv[2])
rnd = random.Random(seed)
paths = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
for p in rnd.sample(paths, max(1, len(paths) // 100)):
    with open(p, "wb") as f:
        f.write(rnd.randbytes(rnd.randint(4096, 16384)))
PY
}

declare -A T
for r in $(seq "$RUNS"); do
    rm -rf "$WORK/slave-fm" "$WORK/slave-rs"
    T[fm_first_$r]=$(timed "$MIRROR" "$WORK/master" "$WORK/slave-fm")
    T[rs_first_$r]=$(timed rsync -a --delete "$WORK/master/" "$WORK/slave-rs/")
    T[fm_again_$r]=$(timed "$MIRROR" "$WORK/master" "$WORK/slave-fm")
    T[rs_again_$r]=$(timed rsync -a --delete "$WORK/master/" "$WORK/slave-rs/")
    change_one_percent "$r"
    T[fm_changed_$r]=$(timed "$MIRROR" "$WORK/master" "$WORK/slave-fm")
    T[rs_changed_$r]=$(timed rsync -a --delete "$WORK/master/" "$WORK/slave-rs/")
    T[fm_crc_$r]=$(timed "$MIRROR" "$WORK/master" "$WORK/slave-fm" crc)
    T[rs_crc_$r]=$(timed rsync -a --delete -c "$WORK/master/" "$WORK/slave-rs/")
    # both slaves must equal the master
    diff -r "$WORK/master" "$WORK/slave-fm" >/dev/null || { echo "FolderMirror's slave differs" >&2; exit 1; }
    diff -r "$WORK/master" "$WORK/slave-rs" >/dev/null || { echo "rsync's slave differs" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "master: $FILES files in $DIRS folders, $(du -sm "$WORK/master" | cut -f1) MB; $RUNS rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "busy loops beside the tools: $LOAD${CPUS:+; tools and loops on cores $CPUS}$([ "${LOAD_APART:-0}" = 1 ] && echo "; loops in a session of their own")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
printf '%-8s %24s %24s   %s\n' "" "elapsed s (median)" "CPU s (median)" "elapsed, all rounds"
printf '%-8s %8s %8s %6s %8s %8s %6s   %s\n' run mirror rsync ratio mirror rsync ratio "(FolderMirror | rsync)"
for k in first again changed crc; do
    fe=(); re=(); fc=(); rc=()
    for r in $(seq "$RUNS"); do
        read -r e c <<<"${T[fm_${k}_$r]}"; fe+=("$e"); fc+=("$c")
        read -r e c <<<"${T[rs_${k}_$r]}"; re+=("$e"); rc+=("$c")
    done
    a=$(median "${fe[@]}"); b=$(median "${re[@]}"); c=$(median "${fc[@]}"); d=$(median "${rc[@]}")
    printf '%-8s %8.2f %8.2f %6s %8.2f %8.2f %6s   %s | %s\n' "$k" "$a" "$b" "$(ratio "$a" "$b")" "$c" "$d" \
        "$(ratio "$c" "$d")" "${fe[*]}" "${re[*]}"
done
