#!/usr/bin/env bash
# CPU use of the real daemon during a Sleep of 10 seconds.
#
#   bench/sleep/cpu.sh [path/to/corvd]
#
# Starts corvd with one scheduled Dirwatcher whose script is Sleep 10 x
# 1000 ms, then reads the daemon's CPU seconds (/proc/<pid>/stat, user +
# system) when the Sleep begins and 9 seconds later, while it still waits.
# Goal: near zero (the wait never spins).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
[[ -x "$CORVD" ]] || { echo "no daemon at $CORVD (build it first)" >&2; exit 1; }
source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d)
PID=""
cleanup() { [[ -n "$PID" ]] && kill "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
mkdir -p "$WORK/system"
{
    printf ';\r\n[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nRemoteAccessPort=%s\r\n' "$(free_udp_port)"
    printf 'EnableLogging=0\r\nAutoLogInternalCommands=1\r\n'
    printf '\r\n[Sleeper]\r\nTrigger=TIME\r\nScheduleType=*ON-STARTUP*\r\nInterval=*ON-STARTUP*\r\nRunDays=1111111\r\n'
    printf 'Command=Sleep]~[10]~[1000\r\nCommand=EndDaemon\r\nEnabled=1\r\n'
} > "$WORK/corv5.ini"
CORVANE_SYSTEM_DIR=$WORK/system QT_QPA_PLATFORM=offscreen "$CORVD" "$WORK/corv5.ini" > "$WORK/out.log" 2>&1 &
PID=$!
for _ in $(seq 1 100); do
    grep -q "Sleeping for" "$WORK/out.log" && break
    sleep 0.1
done
grep -q "Sleeping for" "$WORK/out.log" || { echo "the Sleep did not start:" >&2; cat "$WORK/out.log" >&2; exit 1; }
hz=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
sleep 9
c1=$(cpu); t1=$(date +%s.%N)
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
    printf "during the Sleep: %.1f s wall, %.2f s CPU (%.2f %% of one core)\n", t1 - t0, (c1 - c0) / hz, 100 * (c1 - c0) / hz / (t1 - t0)
}'
