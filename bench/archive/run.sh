#!/bin/sh
# Packing and unpacking speed of the archive commands against the system's
# zip -6 / unzip and gcab, on the same data in the same run:
#   - one 1 GB file,
#   - 1,000 files of 100 KB, packed and unpacked one by one.
# Prints the median of RUNS runs (default 3) of each and the ratio to the
# system tool (goal: at most 1.1). Usage: bench/archive/run.sh [build-dir]
set -eu
BUILD=${1:-build}
RUNS=${RUNS:-3}
OURS=$(cd "$BUILD" && pwd)/bench/bench_archive
[ -x "$OURS" ] || { echo "build bench_archive first (ninja -C $BUILD bench_archive)" >&2; exit 1; }
for t in zip unzip gcab; do command -v $t >/dev/null || { echo "$t is not installed" >&2; exit 1; }; done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-archive.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

# Data that compresses like ordinary files (text-like, about 3:4).
mkdir -p "$WORK/big" "$WORK/many"
base64 -w 100 /dev/urandom | head -c 1073741824 > "$WORK/big/data.bin"
i=0
while [ $i -lt 1000 ]; do
    head -c 102400 "$WORK/big/data.bin" | tail -c +$((i * 97 + 1)) > "$WORK/many/f$i.txt"
    head -c $((i * 97)) "$WORK/big/data.bin" >> "$WORK/many/f$i.txt"
    i=$((i + 1))
done

now() { date +%s.%N; }
# time_of CMD...: seconds the command took
time_of() { s=$(now); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; e=$(now); echo "$e - $s" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
clean() { rm -f "$WORK"/big/*.zip "$WORK"/big/*.cab "$WORK"/many/*.zip "$WORK"/many/*.cab; }

# Each step is a shell function taking the set (big or many).
files() { if [ "$1" = big ]; then echo "$WORK/big/data.bin"; else ls "$WORK"/many/f*.txt | grep -v '\.zip$\|\.cab$'; fi; }
ours_pack_zip() { "$OURS" pack-zip $(files $1); }
ours_pack_cab() { "$OURS" pack-cab $(files $1); }
ours_unpack_zip() { "$OURS" unpack-zip $(for f in $(files $1); do echo $f.zip; done); }
ours_unpack_cab() { "$OURS" unpack-cab $(for f in $(files $1); do echo $f.cab; done); }
sys_pack_zip() { for f in $(files $1); do (cd "$(dirname $f)" && zip -6 -q "$f.zip" "$(basename $f)"); done; }
sys_pack_cab() { for f in $(files $1); do (cd "$(dirname $f)" && gcab -c -z "$f.cab" "$(basename $f)"); done; }
sys_unpack_zip() { for f in $(files $1); do unzip -o -q "$f.zip" -d "$(dirname $f)"; done; }
sys_unpack_cab() { for f in $(files $1); do gcab -x -C "$(dirname $f)" "$f.cab"; done; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-11s %9s %9s %6s\n' set step ours system ratio
for set in big many; do
    for kind in zip cab; do
        po=""; ps=""; uo=""; us=""
        r=0
        while [ $r -lt "$RUNS" ]; do
            # Alternate who goes first, so that caches favour neither.
            clean; a=$(time_of ours_pack_$kind $set); b=$(time_of ours_unpack_$kind $set)
            clean; c=$(time_of sys_pack_$kind $set); d=$(time_of sys_unpack_$kind $set)
            po="$po $a"; uo="$uo $b"; ps="$ps $c"; us="$us $d"
            r=$((r + 1))
        done
        for step in pack unpack; do
            if [ $step = pack ]; then o=$po; s=$ps; else o=$uo; s=$us; fi
            mo=$(echo $o | tr ' ' '\n' | median); ms=$(echo $s | tr ' ' '\n' | median)
            printf '%-6s %-11s %9.2f %9.2f %6.2f\n' $set "$step-$kind" $mo $ms $(echo "$mo / $ms" | bc -l)
        done
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
