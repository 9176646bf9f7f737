#!/usr/bin/env bash
# Shell lines that wait, against `sh -c` run once a file from a loop.
#
#   bench/shellwait/run.sh [build-dir]
#   N=200 RUNS=3 bench/shellwait/run.sh        (a quick run)
#
# A hot folder of N files (default 1000) whose script is one Shell line
# that waits for its program, every log off, StableTimer 0; the daemon's
# time runs from the first file moved until the folder is empty. Beside it,
# in the same run and turn about, a loop that runs `sh -c` with the same
# line once a file. Two lines:
#   one:   mv -- <ScanPathFileName> OUT/
#   forty: 39 commands of about 100 bytes, then that mv (a line of 4 KB)
# Both sides run on cores CORES (default 6,7). Prints each side's median
# and range in ms a file, the median of the pairs' ratios and the load.
# Goal: the one-command line at most 1.5 times the loop.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
N=${N:-1000}
RUNS=${RUNS:-5}
CORES=${CORES:-6,7}
CORVD=$BUILD/bin/corvd
[ -x "$CORVD" ] || { echo "no $CORVD: build the tree first" >&2; exit 1; }
[ -f "$BUILD/bin/Plugins/CmdLaunch.so" ] || { echo "no CmdLaunch plug-in in $BUILD/bin/Plugins" >&2; exit 1; }

source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d /tmp/corvane-shellwait.XXXXXX)
DAEMON_PID=
cleanup() {
    [ -n "$DAEMON_PID" ] && kill "$DAEMON_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
per_file() { awk -v a="$1" -v b="$2" -v n="$N" 'BEGIN { printf "%.2f", (b - a) * 1000 / n }'; }
make_files() { # folder: N small files, made by one process
    mkdir -p "$1"
    (cd "$1" && head -c $((N * 64)) /dev/zero | split -b 64 -a 6 -d - f)
}
wait_empty() {
    local deadline=$(( $(date +%s) + 1200 ))
    while [ -n "$(ls -A "$1" | head -n 1)" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "timed out waiting for $1 to empty" >&2; return 1; }
        sleep 0.02
    done
}
check_moved() { # out folder, who
    local moved
    moved=$(find "$1" -type f | wc -l)
    [ "$moved" -eq "$N" ] || { echo "$2 moved $moved of $N files" >&2; exit 1; }
}

# The lines, with <ScanPathFileName> and OUT left to fill in. Each filler
# command is a built-in of about 100 bytes.
FILLER=$(printf 'true %094d; ' $(seq 39) | sed 's/  */ /g')
LINE_ONE='mv -- <ScanPathFileName> OUT/'
LINE_FORTY="${FILLER}mv -- <ScanPathFileName> OUT/"

TAIL29=$(printf ']~[%.0s' $(seq 24))
EMPTY15=$(printf 'Constant=\n%.0s' $(seq 15))

# One daemon run of `line` over N files: prints ms a file.
corvd_run() {
    local line=$1 dir=$WORK/corvd
    rm -rf "$dir"
    local SYS=$dir/system HOT=$dir/in OUT=$dir/out STAGE=$dir/stage
    mkdir -p "$SYS" "$OUT" "$HOT"
    make_files "$STAGE"
    local shell_line=${line//OUT/$OUT}
    cat > "$SYS/corv5.ini" <<INI
;
[CONFIGURATION]
DirwatchTitle=shell-wait bench
LogDirectory=$dir/logs
MaxLinesLogfile=0
EnableLogging=0
EnableLogWindow=0
DailyLogging=0
AutoLogInternalCommands=0
PollingRate=1
ProcessReadOnlyFiles=0
IdleTimestamp=0
AutoStart=1
AutoStartState=2
RemoteAccessPort=$(free_udp_port)

[Bench]
Trigger=FILE
RunDays=1111111
ScanDirectory=$HOT
IncludeSubdir=0
InputFilter=*
RejectFilter=
SkipRejected=True
RemoveRejected=False
MoveRejected=False
Interval=1
StableTimer=0
SingleFileHandling=0
Command=Shell]~[$shell_line]~[Hide]~[0]~[1]~[1]~[1$TAIL29
$EMPTY15
Enabled=1
INI
    CORVANE_SYSTEM_DIR=$SYS QT_QPA_PLATFORM=offscreen taskset -c "$CORES" "$CORVD" "$SYS/corv5.ini" > "$dir/corvd.out" 2>&1 &
    DAEMON_PID=$!
    for _ in $(seq 500); do grep -q "Processing Started" "$dir/corvd.out" && break; sleep 0.02; done
    grep -q "Processing Started" "$dir/corvd.out" || { echo "corvd did not start processing" >&2; cat "$dir/corvd.out" >&2; exit 1; }
    local first t1 t2
    first=$(cd "$STAGE" && set -- *; echo "$1")
    mv -t "$HOT" "$STAGE"/*
    until [ -e "$OUT/$first" ]; do sleep 0.002; done
    t1=$(now)
    wait_empty "$HOT"
    t2=$(now)
    kill "$DAEMON_PID" 2>/dev/null || true; wait "$DAEMON_PID" 2>/dev/null || true; DAEMON_PID=
    check_moved "$OUT" corvd
    per_file "$t1" "$t2"
}

# The same line run by `sh -c` once a file from a loop: prints ms a file.
loop_run() {
    local line=$1 dir=$WORK/loop
    rm -rf "$dir"
    local HOT=$dir/in OUT=$dir/out
    mkdir -p "$OUT"
    make_files "$HOT"
    local script=${line//<ScanPathFileName>/\"\$1\"}
    script=${script//OUT/$OUT}
    local t1 t2
    t1=$(now)
    taskset -c "$CORES" bash -c 'script=$1; shift; for f in "$@"; do sh -c "$script" sh "$f"; done' \
        loop "$script" "$HOT"/*
    t2=$(now)
    check_moved "$OUT" loop
    per_file "$t1" "$t2"
}

declare -A RESULTS
for run in $(seq "$RUNS"); do
    for which in one forty; do
        if [ "$which" = one ]; then line=$LINE_ONE; else line=$LINE_FORTY; fi
        # Turn about: in odd runs the daemon goes first.
        if (( run % 2 )); then
            c=$(corvd_run "$line"); l=$(loop_run "$line")
        else
            l=$(loop_run "$line"); c=$(corvd_run "$line")
        fi
        RESULTS[$which,corvd]+="$c "
        RESULTS[$which,loop]+="$l "
        RESULTS[$which,ratio]+="$(awk -v c="$c" -v l="$l" 'BEGIN { printf "%.2f", c / l }') "
    done
done

median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { printf '%s\n' $1 | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
echo "files: $N, runs: $RUNS (turn about), cores: $CORES; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "line length: one $(printf '%s' "$LINE_ONE" | wc -c) bytes, forty $(printf '%s' "$LINE_FORTY" | wc -c) bytes (before substitution)"
for which in one forty; do
    printf '%-6s corvd %s ms a file (%s), sh -c loop %s ms a file (%s), ratio %s (pairs %s)\n' "$which:" \
        "$(median "${RESULTS[$which,corvd]}")" "$(range "${RESULTS[$which,corvd]}")" \
        "$(median "${RESULTS[$which,loop]}")" "$(range "${RESULTS[$which,loop]}")" \
        "$(median "${RESULTS[$which,ratio]}")" "$(range "${RESULTS[$which,ratio]}")"
done
