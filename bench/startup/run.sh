#!/usr/bin/env bash
# Daemon start-up: the time from starting corvd until it logs "Processing
# Started", with every plug-in library of the build's Plugins folder
# (a) new to the daemon (a fresh system folder: each library is tried in a
# child before it is loaded) and (b) unchanged since the last start (the
# same system folder: no child). The start waits two seconds on purpose
# before it loads anything; the goal for (b) is that pause plus 0.3 s. Not a
# test: prints medians of RUNS starts each, side by side in one run.
#
#   bench/startup/run.sh [build-dir] [older-build-dir]
#   RUNS=3 bench/startup/run.sh
#   PIN="taskset -c 2,3" bench/startup/run.sh     (the daemon on two cores)
#
# With an older build (a folder holding bin/corvd and bin/Plugins) its
# starts are measured the same way in the same run, for a before and after.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
OLDER=${2:-}
RUNS=${RUNS:-5}
[ -x "$BUILD/bin/corvd" ] || { echo "no $BUILD/bin/corvd: build the tree first" >&2; exit 1; }

WORK=$(mktemp -d /tmp/corvane-startbench.XXXXXX)
PID=
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cat > "$WORK/corv5.ini" <<INI
;
; Corvane - Configuration File
;
[CONFIGURATION]
PollingRate=1
EnableLogging=0
AutoStart=1
AutoStartState=2
RemoteAccessPort=$(port)

[Quiet]
Trigger=TIME
RunDays=1111111
Interval=3600
Enabled=1
INI
mkfifo "$WORK/out"

# start_ms CORVD SYSTEM-DIR: milliseconds from the start of corvd until its
# "Processing Started" line; the daemon is ended afterwards.
start_ms() {
    local t0 t1=
    t0=$(date +%s%N)
    CORVANE_SYSTEM_DIR=$2 QT_QPA_PLATFORM=offscreen ${PIN:-} "$1" "$WORK/corv5.ini" > "$WORK/out" 2> /dev/null &
    PID=$!
    while IFS= read -r line; do
        case $line in *"Processing Started"*) t1=$(date +%s%N); break ;; esac
    done < "$WORK/out"
    kill "$PID" 2> /dev/null || true; wait "$PID" 2> /dev/null || true; PID=
    [ -n "$t1" ] || { echo "corvd did not start processing" >&2; exit 1; }
    echo $(( (t1 - t0) / 1000000 ))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME CORVD: prints the medians of both kinds of start.
measure() {
    local name=$1 corvd=$2 new=() same=()
    for i in $(seq "$RUNS"); do
        rm -rf "$WORK/sys-$name-new"; mkdir -p "$WORK/sys-$name-new"
        new+=("$(start_ms "$corvd" "$WORK/sys-$name-new")")
    done
    mkdir -p "$WORK/sys-$name-same"
    start_ms "$corvd" "$WORK/sys-$name-same" > /dev/null # the libraries become known
    for i in $(seq "$RUNS"); do
        same+=("$(start_ms "$corvd" "$WORK/sys-$name-same")")
    done
    printf '%-8s every library new: %5d ms   no library changed: %5d ms   (pause 2000 ms; goal for unchanged: 2300 ms)\n' \
        "$name" "$(median "${new[@]}")" "$(median "${same[@]}")"
}

echo "plug-in libraries: $(ls "$BUILD/bin/Plugins"/*.so | wc -l); load before: $(uptime | sed 's/.*load average: //')"
measure build "$BUILD/bin/corvd"
[ -n "$OLDER" ] && measure older "$OLDER/bin/corvd"
echo "load after: $(uptime | sed 's/.*load average: //')"
