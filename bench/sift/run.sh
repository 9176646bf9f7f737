#!/usr/bin/env bash
# JournalSift against grep on one large log, in the same run.
#
#   bench/sift/run.sh [path/to/corvd] [runs]
#
# Writes a log of 10 million lines (about 1 GB) into /tmp, then times, a
# few runs each (the median is printed):
#   - grep -i -F -e a -e b -e c on the log, output to a file;
#   - the real daemon running one JournalSift line with the same three
#     search strings, less the same daemon run with that line switched off
#     (start-up, first tick and end cost the same in both).
# Goal: JournalSift at most 1.5 times grep's time. The log is deleted at the
# end; the load average is printed, as the machine may be shared.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
RUNS=${2:-3}
LINES=${LINES_IN_LOG:-10000000}
[[ -x "$CORVD" ]] || { echo "no daemon at $CORVD (build it first)" >&2; exit 1; }
source "$ROOT/scripts/common.sh"
WORK=$(mktemp -d /tmp/corvane-sift.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
LOG=$WORK/big.log

# Lines of about 100 bytes; about 3 % hold one of the search strings.
awk -v n="$LINES" 'BEGIN {
    split("alpha bravo charlie delta echo foxtrot golf hotel", w, " ")
    split("INFO INFO INFO DEBUG NOTICE", k, " ")
    for (i = 0; i < n; i++) {
        if (i % 97 == 0) text = sprintf("ERROR disk full on volume %d", i % 13)
        else if (i % 101 == 0) text = sprintf("Timeout waiting for peer %d", i % 17)
        else if (i % 103 == 0) text = sprintf("checksum Mismatch in block %d", i % 19)
        else text = sprintf("%s %s %s processed item %d", k[i % 5 + 1], w[i % 8 + 1], w[int(i / 8) % 8 + 1], i)
        pad = 52 - length(text) % 40
        dots = substr("....................................................", 1, pad)
        printf "[17-12-2026 04:%02d.%02d] %s %s\r\n", int(i / 60) % 60, i % 60, text, dots
    }
}' > "$LOG"
SIZE=$(stat -c %s "$LOG")

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# One daemon run of a scheduled Dirwatcher whose script is `line`, then
# EndDaemon; prints its wall time.
daemon_run() {
    local line=$1 dir=$WORK/d
    rm -rf "$dir"; mkdir -p "$dir/system"
    {
        printf ';\r\n[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\nRemoteAccessPort=%s\r\n' "$(free_udp_port)"
        printf 'EnableLogging=0\r\nAutoLogInternalCommands=0\r\n'
        printf '\r\n[Sift]\r\nTrigger=TIME\r\nScheduleType=*ON-STARTUP*\r\nInterval=*ON-STARTUP*\r\nRunDays=1111111\r\n'
        printf 'Command=%s]~[%s]~[error;timeout;mismatch]~[%s]~[0\r\n' "$line" "$LOG" "$dir/result.txt"
        printf 'Command=EndDaemon\r\nEnabled=1\r\n'
    } > "$dir/corv5.ini"
    local t0 t1
    t0=$(now)
    CORVANE_SYSTEM_DIR=$dir/system QT_QPA_PLATFORM=offscreen timeout 600 "$CORVD" "$dir/corv5.ini" > "$dir/out.log" 2>&1 || true
    t1=$(now)
    if [[ $line == JournalSift && ! -s $dir/result.txt ]]; then
        echo "JournalSift wrote no result:" >&2; cat "$dir/out.log" >&2; exit 1
    fi
    [[ $line == JournalSift ]] && cp "$dir/result.txt" "$WORK/sift.out"
    awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

cat "$LOG" > /dev/null # both start from the page cache
grep_times=() sift_times=() base_times=()
for _ in $(seq 1 "$RUNS"); do
    t0=$(now); grep -i -F -e error -e timeout -e mismatch "$LOG" > "$WORK/grep.out" || true; t1=$(now)
    grep_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    sift_times+=("$(daemon_run JournalSift)")
    base_times+=("$(daemon_run '!JournalSift')")
done
G=$(printf '%s\n' "${grep_times[@]}" | median)
S=$(printf '%s\n' "${sift_times[@]}" | median)
B=$(printf '%s\n' "${base_times[@]}" | median)
J=$(awk -v s="$S" -v b="$B" 'BEGIN { print s - b }')
printf 'log:              %d lines, %.2f GB, %d matching lines (grep)\n' "$LINES" "$(awk -v s="$SIZE" 'BEGIN { print s / 1e9 }')" "$(wc -l < "$WORK/grep.out")"
printf 'result lines:     %d (JournalSift)\n' "$(wc -l < "$WORK/sift.out")"
printf 'grep -i -F:       %.3f s (median of %d: %s)\n' "$G" "$RUNS" "${grep_times[*]}"
printf 'JournalSift:      %.3f s (daemon run %.3f s less empty run %.3f s)\n' "$J" "$S" "$B"
printf 'ratio:            %.2f (goal <= 1.5)\n' "$(awk -v j="$J" -v g="$G" 'BEGIN { print j / g }')"
printf 'load average:     %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
