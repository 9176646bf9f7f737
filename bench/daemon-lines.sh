# Timing a piece of the daemon's work from its own log lines, for the
# benchmarks that set it beside another program: sourced, not run.
#
# The daemon echoes its log to standard output; run under `stdbuf -oL` each
# line is written the moment it is logged, so the arrival of two lines
# brackets the work between them, without the start-up, the first polling
# tick or the end of the program.

# pin_self CPUS ARG...: runs the calling script again on CPUS (taskset), so
# that the daemon, its peer and the reader of the lines share those cores.
pin_self() {
    local cpus=$1
    shift
    if [[ -z ${BENCH_PINNED:-} ]]; then
        BENCH_PINNED=$cpus exec taskset -c "$cpus" "$0" "$@"
    fi
}

# bench_start CORVD ARG...: how such a benchmark begins. Fails when no
# daemon is built at CORVD, runs the calling script again on CPUS (default
# 6,7) with its arguments ARG..., brings in scripts/common.sh and makes
# WORK, a folder of the script's own that goes when the script ends.
bench_start() {
    local corvd=$1
    shift
    [[ -x "$corvd" ]] || { echo "no daemon at $corvd (build it first)" >&2; exit 1; }
    pin_self "${CPUS:-6,7}" "$@"
    source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
    WORK=$(mktemp -d "/tmp/corvane-$(basename "$(dirname "$0")").XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
}

# fresh_daemon_gap DIR FROM TO CORVD FORMAT ARG...: line_gap for CORVD on a
# configuration of its own in DIR, made anew (its system folder
# DIR/system): processing starts at once and polls every second, no log
# file and no log window (internal commands are logged, to the echo), a
# free remote port; then the sections printf writes from FORMAT ARG...
# (lines ending in CR LF).
fresh_daemon_gap() {
    local dir=$1 from=$2 to=$3 corvd=$4 format=$5
    shift 5
    rm -rf "$dir"
    mkdir -p "$dir/system"
    {
        printf ';\r\n[CONFIGURATION]\r\nAutoStart=1\r\nAutoStartState=2\r\nPollingRate=1\r\n'
        printf 'RemoteAccessPort=%s\r\nEnableLogging=0\r\nEnableLogWindow=0\r\nAutoLogInternalCommands=1\r\n' \
            "$(free_udp_port)"
        # shellcheck disable=SC2059 # the format is the caller's
        printf "$format" "$@"
    } > "$dir/corv5.ini"
    CORVANE_SYSTEM_DIR=$dir/system line_gap "$dir" "$from" "$to" "$corvd" "$dir/corv5.ini"
}

# line_gap WORKDIR FROM TO CORVD ARG...: starts CORVD ARG... (offscreen), waits for a line holding FROM and then for one
# holding TO, ends the daemon and prints the seconds between the two lines.
# Fails, with the daemon's output, when either line does not come within
# LINE_GAP_TIMEOUT seconds (default 600). The output is kept in WORKDIR/out.log.
line_gap() {
    local work=$1 from=$2 to=$3
    shift 3
    local fifo=$work/lines.fifo out=$work/out.log pid t0= t1= line
    rm -f "$fifo"
    mkfifo "$fifo"
    QT_QPA_PLATFORM=offscreen stdbuf -oL "$@" > "$fifo" 2>&1 &
    pid=$!
    : > "$out"
    while IFS= read -r -t "${LINE_GAP_TIMEOUT:-600}" line; do
        printf '%s\n' "$line" >> "$out"
        if [[ -z $t0 && $line == *"$from"* ]]; then
            t0=$EPOCHREALTIME
        elif [[ -n $t0 && $line == *"$to"* ]]; then
            t1=$EPOCHREALTIME
            break
        fi
    done < "$fifo"
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    rm -f "$fifo"
    if [[ -z $t1 ]]; then
        echo "the daemon did not log [$from] and then [$to]:" >&2
        tail -n 20 "$out" >&2
        return 1
    fi
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# wall_time COMMAND...: the seconds COMMAND takes.
wall_time() {
    local t0 t1
    t0=$EPOCHREALTIME
    "$@"
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

# summary NAME VALUE...: "NAME median (min-max)" of the values.
summary() {
    local name=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v n="$name" '
        { v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%-22s median %.4f  (%.4f-%.4f, %d runs)\n", n, m, v[1], v[NR], NR }'
}

# ratios A-VALUES... -- B-VALUES...: the ratio of each pair A/B, one a line.
ratios() {
    local a=() b=() seen=0 x i
    for x in "$@"; do
        if [[ $x == -- ]]; then seen=1; continue; fi
        if ((seen)); then b+=("$x"); else a+=("$x"); fi
    done
    for i in "${!a[@]}"; do
        awk -v a="${a[$i]}" -v b="${b[$i]}" 'BEGIN { printf "%.3f\n", a / b }'
    done
}
