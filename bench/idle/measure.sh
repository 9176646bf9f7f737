#!/usr/bin/env bash
# Idle cost of the daemon: enabled hot folders polled every second with
# nothing to do. Prints the CPU the daemon uses (seconds per minute of wall
# time and per cent of one core) and its resident memory.
#
#   bench/idle/measure.sh [path/to/corvd] [seconds]
#
# DIRWATCHERS=50 (default): 50 empty hot folders.
# RESTING=100000 DIRWATCHERS=1: one hot folder holding 100,000 files that its
#   filters reject and that stay there; a bare readdir loop over the same
#   folder, once a second, is measured beside it in the same run.
# COMPARE=path/to/other/corvd: a second daemon (an older build) on its own
#   copy of the same folders, measured in the same run.
#
# Goals: empty folders below 0.6 CPU seconds per minute (1 % of a core) and
# 40 MiB resident; resting files below 1 % of a core.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
SECONDS_TO_MEASURE=${2:-60}
WARMUP=${WARMUP:-5}
COUNT=${DIRWATCHERS:-50}
RESTING=${RESTING:-0}
COMPARE=${COMPARE:-}

[[ -x "$CORVD" ]] || { echo "no daemon at $CORVD (build it first)" >&2; exit 1; }
[[ -z "$COMPARE" || -x "$COMPARE" ]] || { echo "no daemon at $COMPARE" >&2; exit 1; }
source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

# The hot folders of one daemon below $1, its configuration in $1/system.
write_config() {
    local base=$1
    mkdir -p "$base/system"
    {
        printf ';\r\n; Corvane - Configuration File\r\n;\r\n\r\n[CONFIGURATION]\r\n'
        printf 'DirwatchTitle=idle bench\r\nLogDirectory=%s/logs\r\nMaxLinesLogfile=0\r\n' "$base"
        printf 'EnableLogging=0\r\nEnableLogWindow=0\r\nDailyLogging=0\r\nAutoLogInternalCommands=0\r\n'
        printf 'PollingRate=1\r\nProcessReadOnlyFiles=0\r\nInitialGlobalsValue=0\r\n'
        printf 'IdleTimestamp=0\r\nIdleTimestampValue=30\r\n'
        # SystemTray start mode: processing starts right after start-up.
        printf 'AutoStart=1\r\nAutoStartState=2\r\nRemoteAccessPort=%s\r\nCommunicationTimeout=5\r\n' "$(free_udp_port)"
        printf 'AutoRestart=\r\nEncryptConfig=0\r\n'
        for i in $(seq 1 "$COUNT"); do
            mkdir -p "$base/hot/$i"
            printf '\r\n[Hot%s]\r\nTrigger=FILE\r\nRunDays=1111111\r\nDescription=idle folder %s\r\n' "$i" "$i"
            # The resting files (".dat") are rejected and skipped silently.
            printf 'ScanDirectory=%s/hot/%s\r\nIncludeSubdir=0\r\nInputFilter=.pdf\r\nRejectFilter=.dat\r\n' "$base" "$i"
            printf 'SkipRejected=True\r\nRemoveRejected=False\r\nMoveRejected=False\r\nMoveRejectedDirectory=\r\n'
            # Interval 1: every Dirwatcher fires (and scans) at every tick.
            printf 'Interval=1\r\nStableTimer=0\r\nSingleFileHandling=0\r\nInitialLocalsValue=0\r\nEnabled=1\r\n'
            printf 'Command=Comment]~[nothing to do\r\n'
        done
        printf '\r\n; end\r\n'
    } > "$base/system/corv5.ini"
    if (( RESTING > 0 )); then
        seq -f "$base/hot/1/resting%06g.dat" 1 "$RESTING" | xargs touch
    fi
}

start_daemon() {
    local corvd=$1 base=$2
    CORVANE_SYSTEM_DIR=$base/system QT_QPA_PLATFORM=offscreen "$corvd" "$base/system/corv5.ini" \
        > "$base/stdout.log" 2>&1 &
    PIDS+=($!)
}

names=(); dirs=()
write_config "$WORK/new"; start_daemon "$CORVD" "$WORK/new"; names+=("corvd"); dirs+=("$WORK/new")
if [[ -n "$COMPARE" ]]; then
    write_config "$WORK/old"; start_daemon "$COMPARE" "$WORK/old"; names+=("corvd (compared)"); dirs+=("$WORK/old")
fi
if (( RESTING > 0 )) && command -v cc >/dev/null; then
    # The floor: list the folder once a second and do nothing else.
    cat > "$WORK/readdir.c" <<'C'
#include <dirent.h>
#include <unistd.h>
int main(int argc, char **argv)
{
    (void)argc;
    for (;;) {
        DIR *d = opendir(argv[1]);
        if (d) {
            while (readdir(d)) {
            }
            closedir(d);
        }
        sleep(1);
    }
}
C
    cc -O2 -o "$WORK/readdir" "$WORK/readdir.c"
    "$WORK/readdir" "$WORK/new/hot/1" &
    PIDS+=($!); names+=("readdir loop"); dirs+=("")
fi

sleep "$WARMUP"
for i in "${!dirs[@]}"; do
    [[ -z "${dirs[$i]}" ]] && continue
    grep -q "Processing Started" "${dirs[$i]}/stdout.log" \
        || { echo "${names[$i]} did not start processing:" >&2; cat "${dirs[$i]}/stdout.log" >&2; exit 1; }
done

ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
c0=(); for p in "${PIDS[@]}"; do c0+=("$(cpu "$p")"); done
t0=$(date +%s.%N)
sleep "$SECONDS_TO_MEASURE"
c1=(); for p in "${PIDS[@]}"; do c1+=("$(cpu "$p")"); done
t1=$(date +%s.%N)

echo "hot folders: $COUNT, polled every second; resting files: $RESTING (rejected); load $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!PIDS[@]}"; do
    p=${PIDS[$i]}
    rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status")
    hwm_kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status")
    awk -v name="${names[$i]}" -v c0="${c0[$i]}" -v c1="${c1[$i]}" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
        -v rss="$rss_kib" -v hwm="$hwm_kib" 'BEGIN {
        cpu = (c1 - c0) / hz; wall = t1 - t0
        printf "%-18s %.1f s wall, %.2f s CPU: %.3f s per minute, %.2f %% of a core; resident %.1f MiB (peak %.1f)\n",
            name ":", wall, cpu, cpu * 60 / wall, cpu * 100 / wall, rss / 1024, hwm / 1024
    }'
done
