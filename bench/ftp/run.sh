#!/usr/bin/env bash
# FTP transfer speed against one local FTP server (pyftpdlib, started here
# on a free port, ended at the end), in the same run:
#   RemoteFetch of one file of SIZE_MB (default 1024)  vs  curl -o
#   RemoteFetch of N files of 100 KB (default 1000)    vs  lftp mget *
#   RemotePut of the same big file                     vs  curl -T
#   RemotePut of the same N files, one run each        vs  lftp mput
# Each figure is the median of RUNS runs (default 3). Not a test.
#
#   bench/ftp/run.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
SIZE_MB=${SIZE_MB:-1024}
N=${N:-1000}
RUNS=${RUNS:-3}
DRIVER=$BUILD/bench/bench_ftp_command
PLUGINS=$BUILD/bin/Plugins
[ -x "$DRIVER" ] || { echo "no $DRIVER: build the tree first" >&2; exit 1; }
for t in curl lftp /usr/bin/python3; do command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }; done

WORK=$(mktemp -d /tmp/corvane-ftpbench.XXXXXX)
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root/big" "$WORK/root/many" "$WORK/root/up" "$WORK/src/many" "$WORK/dst"
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$WORK/src/big.bin"
cp "$WORK/src/big.bin" "$WORK/root/big/big.bin"
head -c $((N * 102400)) /dev/urandom > "$WORK/blob"
(cd "$WORK/src/many" && split -b 102400 -a 4 -d "$WORK/blob" f)
rm -f "$WORK/blob"
cp "$WORK/src/many/"* "$WORK/root/many/"

/usr/bin/python3 "$ROOT/tests/support/ftp_server.py" --root "$WORK/root" --user u:p > "$WORK/port" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(head -n 1 "$WORK/port")
URL=ftp://127.0.0.1:$PORT

now() { date +%s.%N; }
# median of the times printed by running "$@" RUNS times; $PREP runs before each
timed() {
    local times=()
    for _ in $(seq "$RUNS"); do
        eval "$PREP"
        local a b
        a=$(now)
        "$@" > "$WORK/last.out" 2> "$WORK/last.err" || { echo "failed: $*" >&2; cat "$WORK/last.err" >&2; exit 1; }
        b=$(now)
        if [ "$1" = fetch ] || [ "$1" = put_one ] || [ "$1" = put_many ]; then
            times+=("$(tail -n 1 "$WORK/last.out")") # the command's own time, library loaded
        else
            times+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')")
        fi
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
fetch() { # remote dir, all files
    "$DRIVER" "$PLUGINS" RemoteFetch 127.0.0.1 u p "$PORT" 1 60 1 "$1" "$WORK/dst" 0 1 1 0 "" 0 "" "" 0 "" 0 0 "" "*"
}
put_one() {
    "$DRIVER" "$PLUGINS" RemotePut 127.0.0.1 u p "$PORT" 1 60 1 up "$WORK/src/big.bin" 1 0 "" 0 "" ""
}
put_many() {
    "$DRIVER" "$PLUGINS" RemotePut --each "$WORK/src/many" 127.0.0.1 u p "$PORT" 1 60 1 up "{file}" 1 0 "" 0 "" ""
}
CLEAN_DST='rm -rf "$WORK/dst"; mkdir -p "$WORK/dst"'
CLEAN_UP='rm -rf "$WORK/root/up"; mkdir -p "$WORK/root/up"'

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; medians of $RUNS runs"
PREP=$CLEAN_DST; a=$(timed fetch big); b=$(timed curl -s -u u:p -o "$WORK/dst/big.bin" "$URL/big/big.bin")
echo "fetch one ${SIZE_MB} MB file:  RemoteFetch ${a}s   curl -o ${b}s   ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
PREP=$CLEAN_DST; a=$(timed fetch many); b=$(timed lftp -u u,p -p "$PORT" -e "set cmd:parallel 1; lcd $WORK/dst; cd many; mget *; quit" 127.0.0.1)
echo "fetch $N files of 100 KB:     RemoteFetch ${a}s   lftp mget ${b}s   ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
PREP=$CLEAN_UP; a=$(timed put_one); b=$(timed curl -s -u u:p -T "$WORK/src/big.bin" "$URL/up/")
echo "put one ${SIZE_MB} MB file:    RemotePut ${a}s   curl -T ${b}s   ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
PREP=$CLEAN_UP; a=$(timed put_many); b=$(timed lftp -u u,p -p "$PORT" -e "lcd $WORK/src/many; cd up; mput *; quit" 127.0.0.1)
echo "put $N files of 100 KB:       RemotePut ${a}s   lftp mput ${b}s   ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
