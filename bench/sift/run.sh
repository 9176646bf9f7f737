#!/usr/bin/env bash
# JournalSift against grep on one large log, in the same run.
#
#   bench/sift/run.sh [path/to/corvd] [runs]
#   CPUS=6,7 LINES_IN_LOG=5000000 bench/sift/run.sh
#
# Writes a log of LINES_IN_LOG lines (default 5 million, about 0.5 GB) into
# /tmp, then, in turn (daemon, grep, daemon, grep, ...), RUNS times each:
#   - a fresh daemon runs one scheduled Dirwatcher whose script is one
#     JournalSift line with three search strings, into a result file that
#     is not there yet; its time is that from the line "Executing commands
#     of Dirwatcher [Sift]" to the script's "Done." (the command alone, not
#     the start-up, the first tick or the end of the program);
#   - grep -i -F -e error -e timeout -e mismatch on the log, output to a file.
# Everything runs on CPUS (default 6,7); the log is in the page cache for
# both. Prints medians, ranges, the ratio pair by pair and the load. Goal:
# JournalSift at most grep's time. The log is deleted at the end.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CORVD=${1:-$ROOT/build/bin/corvd}
RUNS=${2:-7}
LINES=${LINES_IN_LOG:-5000000}
source "$ROOT/bench/daemon-lines.sh"
bench_start "$CORVD" "$@"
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

# sift_run: seconds of one JournalSift line, in a fresh daemon.
sift_run() {
    local dir=$WORK/d
    local sections='\r\n[Sift]\r\nTrigger=TIME\r\nScheduleType=*ON-STARTUP*\r\nInterval=*ON-STARTUP*\r\nRunDays=1111111\r\n'
    sections+='Command=JournalSift]~[%s]~[error;timeout;mismatch]~[%s]~[0\r\n'
    sections+='Enabled=1\r\n'
    fresh_daemon_gap "$dir" "[DW1] Executing commands of Dirwatcher [Sift]" "[DW1] Done." "$CORVD" "$sections" \
        "$LOG" "$dir/result.txt"
    if [[ ! -s $dir/result.txt ]] || grep -q "ERROR" "$dir/out.log"; then
        echo "JournalSift failed:" >&2
        cat "$dir/out.log" >&2
        exit 1
    fi
    cp "$dir/result.txt" "$WORK/sift.out"
}

grep_run() {
    wall_time sh -c 'exec grep -i -F -e error -e timeout -e mismatch "$1" > "$2"' sh "$LOG" "$WORK/grep.out"
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
cat "$LOG" > /dev/null # both start from the page cache
sift=() greps=()
for _ in $(seq 1 "$RUNS"); do
    sift+=("$(sift_run)")
    greps+=("$(grep_run)")
done
printf 'log: %d lines, %.2f GB; %d lines matched by grep, %d written by JournalSift; cores %s; load before: %s\n' \
    "$LINES" "$(awk -v s="$SIZE" 'BEGIN { print s / 1e9 }')" "$(wc -l < "$WORK/grep.out")" \
    "$(grep -c $'\r$' "$WORK/sift.out")" "$BENCH_PINNED" "$LOAD_BEFORE"
summary "JournalSift" "${sift[@]}"
summary "grep -i -F" "${greps[@]}"
summary "ratio (pairs)" $(ratios "${sift[@]}" -- "${greps[@]}")
echo "goal: ratio at most 1; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
