#!/usr/bin/env bash
# Hot-folder throughput: N files of 4 KiB (default 10000) in a hot folder
# whose script is one Relocate line to another folder, StableTimer 0.
# Measures the time from the first move until the folder is empty with
# every log off, with the logging settings of a new configuration (no log
# files; internal commands logged, log window on), and with those settings
# and log files on; and the same move done by one `mv -t` process (the
# floor) and by incron running mv per file; with strace installed, also the
# daemon's system calls per file. Not a test: prints the figures (medians of
# RUNS runs).
#
#   bench/hotfolder/run.sh [build-dir]
#   N=1000 RUNS=1 INCRON=0 bench/hotfolder/run.sh     (a quick run)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
N=${N:-10000}
CORVD=$BUILD/bin/corvd
[ -x "$CORVD" ] || { echo "no $CORVD: build the tree first" >&2; exit 1; }
[ -f "$BUILD/bin/Plugins/Relocate.so" ] || { echo "no Relocate plug-in in $BUILD/bin/Plugins" >&2; exit 1; }

source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d /tmp/corvane-hotbench.XXXXXX)
DAEMON_PID=
INCRON_PID=
cleanup() {
    [ -n "$DAEMON_PID" ] && kill "$DAEMON_PID" 2>/dev/null || true
    [ -n "$INCRON_PID" ] && kill "$INCRON_PID" 2>/dev/null || true
    rm -f /etc/incron.d/corvane-hotbench
    rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# N files of 4 KiB in $1, made by one process.
make_files() {
    mkdir -p "$1"
    head -c $((N * 4096)) /dev/zero | tr '\0' 'x' > "$WORK/blob"
    (cd "$1" && split -b 4096 -a 6 -d "$WORK/blob" f)
    rm -f "$WORK/blob"
}
wait_empty() { # folder, timeout seconds
    local deadline=$(( $(date +%s) + $2 ))
    while [ -n "$(ls -A "$1" | head -n 1)" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "timed out waiting for $1 to empty" >&2; return 1; }
        sleep 0.02
    done
}
count() { find "$1" -type f | wc -l; }

# ---------------------------------------------------------------- floor
floor_once() {
    rm -rf "$WORK/floor"; make_files "$WORK/floor/in"; mkdir -p "$WORK/floor/out"
    local t0 t1
    t0=$(now); mv -t "$WORK/floor/out" "$WORK/floor/in"/*; t1=$(now)
    [ "$(count "$WORK/floor/out")" -eq "$N" ]
    elapsed "$t0" "$t1"
}

FLOOR_FIRST=$(floor_once)
ratio() { awk -v c="$1" -v f="$2" 'BEGIN { if (f > 0) printf "%.2f", c / f; else print "n/a" }'; }

# ---------------------------------------------------------------- corvd
EMPTY15=$(printf 'Constant=\n%.0s' $(seq 15))
GEMPTY15=$(printf 'GlobalConstant=\n%.0s' $(seq 15))
TAIL29=$(printf ']~[%.0s' $(seq 26))
# run_corvd NAME LOGGING TRACE: one daemon run over N files. LOGGING "off"
# switches every log off; "new" takes the logging settings of a new
# configuration (EnableLogging 0: no log files; internal commands logged,
# log window on, idle line on, MaxLinesLogfile 10000); "files" is "new"
# with EnableLogging 1, the log files written. TRACE 1 counts the daemon's system calls with strace from the
# moment the files arrive until the folder is empty (slower: not timed).
# Sets RUN_T (seconds from the first move until the folder is empty),
# RUN_WAIT (from the arrival to the first move), RUN_CALLS (calls per file).
run_corvd() {
    local name=$1 logging=$2 trace=$3
    local dir=$WORK/$name SYS=$WORK/$name/system HOT=$WORK/$name/in OUT=$WORK/$name/out STAGE=$WORK/$name/stage
    mkdir -p "$SYS" "$OUT" "$dir/logs"
    make_files "$STAGE"
    mkdir -p "$HOT"
    local enable=0 autolog=0 window=0 maxlines=0 idle=0
    [ "$logging" != off ] && { autolog=1; window=1; maxlines=10000; idle=1; }
    [ "$logging" = files ] && enable=1
    cat > "$SYS/corv5.ini" <<INI
;
; Corvane - Configuration File
;
[CONFIGURATION]
DirwatchTitle=hot-folder bench
LogDirectory=$dir/logs
MaxLinesLogfile=$maxlines
EnableLogging=$enable
EnableLogWindow=$window
DailyLogging=0
AutoLogInternalCommands=$autolog
PollingRate=1
ProcessReadOnlyFiles=0
InitialGlobalsValue=0
IdleTimestamp=$idle
IdleTimestampValue=30
$GEMPTY15
AutoStart=1
AutoStartState=1
RemoteAccessPort=$(free_udp_port)
CommunicationTimeout=5
AutoRestart=
EncryptConfig=0

[Bench]
Trigger=FILE
RunDays=1111111
Description=bench
ScanDirectory=$HOT
IncludeSubdir=0
InputFilter=*
RejectFilter=
SkipRejected=True
RemoveRejected=False
MoveRejected=False
MoveRejectedDirectory=
Interval=1
StableTimer=0
SingleFileHandling=0
InitialLocalsValue=0
Command=Relocate]~[<ScanPathFileName>]~[$OUT/<FileName>]~[1]~[0$TAIL29
$EMPTY15
Enabled=1
INI
    # The daemon starts on an empty hot folder; the files are put in by one
    # rename each once processing runs.
    CORVANE_SYSTEM_DIR=$SYS QT_QPA_PLATFORM=offscreen "$CORVD" "$SYS/corv5.ini" > "$dir/corvd.out" 2>&1 &
    DAEMON_PID=$!
    for _ in $(seq 500); do grep -q "Processing Started" "$dir/corvd.out" && break; sleep 0.02; done
    grep -q "Processing Started" "$dir/corvd.out" || { echo "corvd did not start processing" >&2; cat "$dir/corvd.out" >&2; exit 1; }
    local strace_pid=
    if [ "$trace" = 1 ]; then
        strace -c -f -p "$DAEMON_PID" -o "$dir/strace.txt" 2> "$dir/strace.err" &
        strace_pid=$!
        for _ in $(seq 250); do grep -q "attached" "$dir/strace.err" && break; sleep 0.02; done
    fi
    local first
    first=$(cd "$STAGE" && set -- *; echo "$1")
    mv -t "$HOT" "$STAGE"/*
    local t0 t1 t2
    t0=$(now)
    # processing of the batch starts with the polling tick that moves the first file
    until [ -e "$OUT/$first" ]; do sleep 0.002; done
    t1=$(now)
    wait_empty "$HOT" 1200
    t2=$(now)
    RUN_T=$(elapsed "$t1" "$t2")
    RUN_WAIT=$(elapsed "$t0" "$t1")
    RUN_CALLS=n/a
    if [ -n "$strace_pid" ]; then
        kill -INT "$strace_pid" 2>/dev/null || true; wait "$strace_pid" 2>/dev/null || true
        RUN_CALLS=$(awk -v n="$N" '$NF == "total" { printf "%.1f", $(NF-2) / n }' "$dir/strace.txt")
    fi
    kill "$DAEMON_PID" 2>/dev/null || true; wait "$DAEMON_PID" 2>/dev/null || true; DAEMON_PID=
    [ "$(count "$OUT")" -eq "$N" ] || { echo "corvd moved $(count "$OUT") of $N files" >&2; tail "$dir/corvd.out" >&2; exit 1; }
    rm -rf "$OUT" "$HOT"
}

RUNS=${RUNS:-3}
OFF_T=(); NEW_T=(); FILES_T=(); OFF_WAIT=()
for _ in $(seq "$RUNS"); do
    run_corvd off off 0; OFF_T+=("$RUN_T"); OFF_WAIT+=("$RUN_WAIT")
    run_corvd new new 0; NEW_T+=("$RUN_T")
    run_corvd files files 0; FILES_T+=("$RUN_T")
    rm -rf "$WORK/off" "$WORK/new" "$WORK/files"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
CORVD_OFF=$(median "${OFF_T[@]}"); CORVD_NEW=$(median "${NEW_T[@]}"); CORVD_FILES=$(median "${FILES_T[@]}")
CORVD_WAIT=$(median "${OFF_WAIT[@]}")
CALLS_OFF=n/a; CALLS_NEW=n/a; CALLS_FILES=n/a
if command -v strace > /dev/null; then
    run_corvd off off 1; CALLS_OFF=$RUN_CALLS; cp "$WORK/off/strace.txt" "$WORK/strace-off.txt" 2>/dev/null || true
    run_corvd new new 1; CALLS_NEW=$RUN_CALLS; cp "$WORK/new/strace.txt" "$WORK/strace-new.txt" 2>/dev/null || true
    run_corvd files files 1; CALLS_FILES=$RUN_CALLS; cp "$WORK/files/strace.txt" "$WORK/strace-files.txt" 2>/dev/null || true
    [ -n "${KEEP_STRACE:-}" ] && cp "$WORK"/strace-*.txt "$KEEP_STRACE"/ 2>/dev/null || true
fi

# ---------------------------------------------------------------- incron
INCRON_T="not run (INCRON=0)"
if [ "${INCRON:-1}" = 1 ] && ! command -v incrond > /dev/null; then
    (apt-get install -y incron > "$WORK/apt.log" 2>&1) || INCRON_T="not installable here (apt-get install incron failed)"
fi
if [ "${INCRON:-1}" = 1 ] && command -v incrond > /dev/null; then
    INCRON_T="timed out"
    IHOT=$WORK/incron/in; IOUT=$WORK/incron/out; STAGE=$WORK/incron/stage
    mkdir -p "$IHOT" "$IOUT"
    make_files "$STAGE"
    echo "$IHOT IN_MOVED_TO,IN_CLOSE_WRITE mv \$@/\$# $IOUT/" > /etc/incron.d/corvane-hotbench
    incrond -n > "$WORK/incron.log" 2>&1 &
    INCRON_PID=$!
    sleep 1 # let it read its tables (setup, outside the timing)
    t0=$(now)
    mv -t "$IHOT" "$STAGE"/*
    if wait_empty "$IHOT" 600; then
        t1=$(now)
        INCRON_T="$(elapsed "$t0" "$t1") s ($(ratio "$(elapsed "$t0" "$t1")" "$FLOOR_FIRST") x floor)"
    fi
    kill "$INCRON_PID" 2>/dev/null || true; INCRON_PID=
fi

# the floor, measured last too, so that it sees the load the runs saw
FLOORS=("$FLOOR_FIRST" "$(floor_once)" "$(floor_once)")
FLOOR=$(median "${FLOORS[@]}")
echo "files: $N x 4 KiB, medians of $RUNS runs; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "floor (one mv -t):             ${FLOOR} s"
echo "corvd, every log off:          ${CORVD_OFF} s  ($(ratio "$CORVD_OFF" "$FLOOR") x floor; runs: ${OFF_T[*]})"
echo "corvd, new configuration:      ${CORVD_NEW} s  ($(ratio "$CORVD_NEW" "$FLOOR") x floor; runs: ${NEW_T[*]})"
echo "  (EnableLogging 0: no log files; internal commands logged, log window on)"
echo "corvd, new config + log files: ${CORVD_FILES} s  ($(ratio "$CORVD_FILES" "$FLOOR") x floor; runs: ${FILES_T[*]})"
echo "  (the same with EnableLogging 1, MaxLinesLogfile 10000)"
echo "  (from the first move until the folder is empty; the scan before the first move adds ${CORVD_WAIT} s together with the wait for the polling tick, rate 1 s)"
echo "incron (mv per file):          ${INCRON_T}"
echo "system calls per file (strace -c -f): every log off ${CALLS_OFF}, new configuration ${CALLS_NEW}, with log files ${CALLS_FILES}"
