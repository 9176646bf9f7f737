#!/usr/bin/env bash
# Idle cost of the daemon: 50 enabled hot folders on empty folders, polled
# every second, with nothing to do. Prints the CPU seconds the daemon uses
# per minute of wall time and its resident memory.
#
#   bench/idle/measure.sh [path/to/corvd] [seconds]
#
# Goals: below 0.6 CPU seconds per minute, below 40 MiB resident.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
SECONDS_TO_MEASURE=${2:-60}
WARMUP=${WARMUP:-5}
COUNT=${DIRWATCHERS:-50}

[[ -x "$CORVD" ]] || { echo "no daemon at $CORVD (build it first)" >&2; exit 1; }
source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d)
PID=""
cleanup() { [[ -n "$PID" ]] && kill "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

export CORVANE_SYSTEM_DIR=$WORK/system
mkdir -p "$CORVANE_SYSTEM_DIR"
CONFIG=$CORVANE_SYSTEM_DIR/corv5.ini
{
    printf ';\r\n; Corvane - Configuration File\r\n;\r\n\r\n[CONFIGURATION]\r\n'
    printf 'DirwatchTitle=idle bench\r\nLogDirectory=%s/logs\r\nMaxLinesLogfile=0\r\n' "$WORK"
    printf 'EnableLogging=0\r\nEnableLogWindow=0\r\nDailyLogging=0\r\nAutoLogInternalCommands=0\r\n'
    printf 'PollingRate=1\r\nProcessReadOnlyFiles=0\r\nInitialGlobalsValue=0\r\n'
    printf 'IdleTimestamp=0\r\nIdleTimestampValue=30\r\n'
    # SystemTray start mode: processing starts right after start-up.
    printf 'AutoStart=1\r\nAutoStartState=2\r\nRemoteAccessPort=%s\r\nCommunicationTimeout=5\r\n' "$(free_udp_port)"
    printf 'AutoRestart=\r\nEncryptConfig=0\r\n'
    for i in $(seq 1 "$COUNT"); do
        mkdir -p "$WORK/hot/$i"
        printf '\r\n[Hot%s]\r\nTrigger=FILE\r\nRunDays=1111111\r\nDescription=empty folder %s\r\n' "$i" "$i"
        printf 'ScanDirectory=%s/hot/%s\r\nIncludeSubdir=0\r\nInputFilter=*\r\nRejectFilter=\r\n' "$WORK" "$i"
        printf 'SkipRejected=True\r\nRemoveRejected=False\r\nMoveRejected=False\r\nMoveRejectedDirectory=\r\n'
        # Interval 1: every Dirwatcher fires (and scans) at every tick.
        printf 'Interval=1\r\nStableTimer=0\r\nSingleFileHandling=0\r\nInitialLocalsValue=0\r\nEnabled=1\r\n'
        printf 'Command=Comment]~[nothing to do\r\n'
    done
    printf '\r\n; end\r\n'
} > "$CONFIG"

QT_QPA_PLATFORM=offscreen "$CORVD" "$CONFIG" > "$WORK/stdout.log" 2>&1 &
PID=$!
sleep "$WARMUP"
grep -q "Processing Started" "$WORK/stdout.log" || { echo "daemon did not start processing:" >&2; cat "$WORK/stdout.log" >&2; exit 1; }

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
sleep "$SECONDS_TO_MEASURE"
c1=$(cpu); t1=$(date +%s.%N)
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID/status")
hwm_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$PID/status")

awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v rss="$rss_kib" -v hwm="$hwm_kib" -v n="$COUNT" 'BEGIN {
    cpu = (c1 - c0) / hz; wall = t1 - t0
    printf "dirwatchers:              %d (empty hot folders, PollingRate 1)\n", n
    printf "measured:                 %.1f s wall, %.2f s CPU\n", wall, cpu
    printf "CPU per minute:           %.3f s (goal < 0.6)\n", cpu * 60 / wall
    printf "resident memory:          %.1f MiB (peak %.1f MiB, goal < 40)\n", rss / 1024, hwm / 1024
}'
