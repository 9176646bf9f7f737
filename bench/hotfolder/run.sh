#!/usr/bin/env bash
# Hot-folder throughput: N files of 4 KiB (default 10000) in a hot folder
# whose script is one Relocate line to another folder, StableTimer 0.
# Measures the time from the start of processing until the folder is empty,
# and the same move done by one `mv -t` process (the floor) and by incron
# running mv per file. Not a test: prints the figures.
#
#   bench/hotfolder/run.sh [build-dir]      (N=1000 bench/hotfolder/run.sh for a quick run)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
N=${N:-10000}
CORVD=$BUILD/bin/corvd
[ -x "$CORVD" ] || { echo "no $CORVD: build the tree first" >&2; exit 1; }
[ -f "$BUILD/bin/Plugins/Relocate.so" ] || { echo "no Relocate plug-in in $BUILD/bin/Plugins" >&2; exit 1; }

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
make_files "$WORK/floor/in"; mkdir -p "$WORK/floor/out"
t0=$(now); mv -t "$WORK/floor/out" "$WORK/floor/in"/*; t1=$(now)
FLOOR=$(elapsed "$t0" "$t1")
[ "$(count "$WORK/floor/out")" -eq "$N" ]

# ---------------------------------------------------------------- corvd
SYS=$WORK/system; HOT=$WORK/corvd/in; OUT=$WORK/corvd/out
mkdir -p "$SYS" "$OUT" "$WORK/logs"
make_files "$HOT"
EMPTY15=$(printf 'Constant=\n%.0s' $(seq 15))
GEMPTY15=$(printf 'GlobalConstant=\n%.0s' $(seq 15))
TAIL29=$(printf ']~[%.0s' $(seq 26))
cat > "$SYS/corv5.ini" <<INI
;
; Corvane - Configuration File
;
[CONFIGURATION]
DirwatchTitle=hot-folder bench
LogDirectory=$WORK/logs
MaxLinesLogfile=0
EnableLogging=0
EnableLogWindow=0
DailyLogging=0
AutoLogInternalCommands=0
PollingRate=1
ProcessReadOnlyFiles=0
InitialGlobalsValue=0
IdleTimestamp=0
IdleTimestampValue=30
$GEMPTY15
AutoStart=1
AutoStartState=1
RemoteAccessPort=0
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
export CORVANE_SYSTEM_DIR=$SYS QT_QPA_PLATFORM=offscreen
# The daemon starts on an empty hot folder; the files are put in by one
# rename each once processing runs.
STAGE=$WORK/corvd/stage
mv "$HOT" "$STAGE"; mkdir -p "$HOT"
"$CORVD" "$SYS/corv5.ini" > "$WORK/corvd.out" 2>&1 &
DAEMON_PID=$!
for _ in $(seq 500); do grep -q "Processing Started" "$WORK/corvd.out" && break; sleep 0.02; done
grep -q "Processing Started" "$WORK/corvd.out" || { echo "corvd did not start processing" >&2; cat "$WORK/corvd.out" >&2; exit 1; }
FIRST=$(cd "$STAGE" && set -- *; echo "$1")
mv -t "$HOT" "$STAGE"/*
t0=$(now)
# processing of the batch starts with the polling tick that moves the first file
until [ -e "$OUT/$FIRST" ]; do sleep 0.002; done
t1=$(now)
wait_empty "$HOT" 600
t2=$(now)
CORVD_T=$(elapsed "$t1" "$t2")
CORVD_WAIT=$(elapsed "$t0" "$t1")
kill "$DAEMON_PID" 2>/dev/null || true; wait "$DAEMON_PID" 2>/dev/null || true; DAEMON_PID=
grep -m1 "Plugins loaded" "$WORK/corvd.out" || true
[ "$(count "$OUT")" -eq "$N" ] || { echo "corvd moved $(count "$OUT") of $N files" >&2; tail "$WORK/corvd.out" >&2; exit 1; }

# ---------------------------------------------------------------- incron
INCRON_T=n/a
if ! command -v incrond > /dev/null; then
    (apt-get install -y incron > "$WORK/apt.log" 2>&1) || echo "incron could not be installed" >&2
fi
if command -v incrond > /dev/null; then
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
        INCRON_T=$(elapsed "$t0" "$t1")
    fi
    kill "$INCRON_PID" 2>/dev/null || true; INCRON_PID=
fi

echo "files: $N x 4 KiB"
echo "floor (one mv -t):  ${FLOOR} s"
echo "corvd (Relocate):   ${CORVD_T} s (first file moved until the folder is empty; the scan before the first move adds ${CORVD_WAIT} s together with the wait for the polling tick, rate 1 s)"
echo "incron (mv per file): ${INCRON_T} s"
awk -v c="$CORVD_T" -v f="$FLOOR" 'BEGIN { if (f > 0) printf "corvd / floor: %.1f\n", c / f }'
