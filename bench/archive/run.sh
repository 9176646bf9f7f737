#!/bin/sh
# Packing and unpacking speed of the archive commands against the tools a
# user would pick instead, on the same data in the same run. Each figure is
# the median of RUNS runs (default 3); ours and theirs alternate who goes
# first, so that caches favour neither. Goals:
#   - ZIP, 1,000 files of 100 KB packed one per run: at most 0.75 times a
#     loop that starts zip once per file;
#   - ZIP of 20,000 empty entries unpacked: at least 2,000 entries/s
#     (unzip beside it);
#   - cabinet of 1 GiB packed and unpacked: at most 1.1 times gcab followed
#     by one sync of what it wrote (ours is on the disk when it ends);
#   - for information: ZIP of 1 GiB against zip/unzip, and the 1,000 files
#     unpacked one by one against unzip and gcab.
# The machine may be shared: the load before and after is printed.
# Usage: bench/archive/run.sh [build-dir]
set -eu
BUILD=${1:-build}
RUNS=${RUNS:-3}
OURS=$(cd "$BUILD" && pwd)/bench/bench_archive
[ -x "$OURS" ] || { echo "build bench_archive first (ninja -C $BUILD bench_archive)" >&2; exit 1; }
for t in zip unzip gcab python3 bc; do command -v $t >/dev/null || { echo "$t is not installed" >&2; exit 1; }; done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-archive.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

# Data that compresses like ordinary files (text-like, about 3:4).
mkdir -p "$WORK/big" "$WORK/many" "$WORK/empty"
base64 -w 100 /dev/urandom | head -c 1073741824 > "$WORK/big/data.bin"
i=0
while [ $i -lt 1000 ]; do
    head -c 102400 "$WORK/big/data.bin" | tail -c +$((i * 97 + 1)) > "$WORK/many/f$i.txt"
    head -c $((i * 97)) "$WORK/big/data.bin" >> "$WORK/many/f$i.txt"
    i=$((i + 1))
done
python3 - "$WORK/empty.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(20000):
        z.writestr("e%05d.txt" % i, b"")
PY

now() { date +%s.%N; }
# time_of CMD...: seconds the command took
time_of() { s=$(now); "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; e=$(now); echo "$e - $s" | bc; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
clean() { rm -f "$WORK"/big/*.zip "$WORK"/big/*.cab "$WORK"/many/*.zip "$WORK"/many/*.cab; }
row() { printf '%-30s %9.2f %9.2f %6.2f  %s\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)" "$4"; }

files() { if [ "$1" = big ]; then echo "$WORK/big/data.bin"; else ls "$WORK"/many/f*.txt | grep -v '\.zip$\|\.cab$'; fi; }
ours_pack_zip() { "$OURS" pack-zip $(files $1); }
ours_pack_cab() { "$OURS" pack-cab $(files $1); }
ours_unpack_zip() { "$OURS" unpack-zip $(for f in $(files $1); do echo $f.zip; done); }
ours_unpack_cab() { "$OURS" unpack-cab $(for f in $(files $1); do echo $f.cab; done); }
sys_pack_zip() { for f in $(files $1); do (cd "$(dirname $f)" && zip -6 -q "$f.zip" "$(basename $f)"); done; }
sys_pack_cab() { for f in $(files $1); do (cd "$(dirname $f)" && gcab -c -z "$f.cab" "$(basename $f)"); done; }
sys_unpack_zip() { for f in $(files $1); do unzip -o -q "$f.zip" -d "$(dirname $f)"; done; }
sys_unpack_cab() { for f in $(files $1); do gcab -x -C "$(dirname $f)" "$f.cab"; done; }
# gcab leaves what it wrote in the cache: one sync of it is its share of
# the disk, which ours pays before it ends.
sys_pack_cab_synced() { sys_pack_cab $1; sync $(for f in $(files $1); do echo $f.cab; done); }
sys_unpack_cab_synced() { sys_unpack_cab $1; sync $(files $1); }
fresh_empty() { rm -rf "$WORK/empty"; mkdir "$WORK/empty"; cp "$WORK/empty.zip" "$WORK/empty/"; }
ours_unpack_empty() { "$OURS" unpack-zip "$WORK/empty/empty.zip"; }
sys_unpack_empty() { unzip -o -q "$WORK/empty/empty.zip" -d "$WORK/empty"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; medians of $RUNS runs"
printf '%-30s %9s %9s %6s  %s\n' case ours theirs ratio goal

# ZIP, 1,000 files of 100 KB, one per run.
po=""; ps=""; r=0
while [ $r -lt "$RUNS" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        clean; po="$po $(time_of ours_pack_zip many)"; clean; ps="$ps $(time_of sys_pack_zip many)"
    else
        clean; ps="$ps $(time_of sys_pack_zip many)"; clean; po="$po $(time_of ours_pack_zip many)"
    fi
    r=$((r + 1))
done
row "pack-zip 1,000 x 100 KB" "$(echo $po | median)" "$(echo $ps | median)" "at most 0.75 (zip loop)"

# ZIP of 20,000 empty entries.
uo=""; us=""; r=0
while [ $r -lt "$RUNS" ]; do
    fresh_empty; uo="$uo $(time_of ours_unpack_empty)"; fresh_empty; us="$us $(time_of sys_unpack_empty)"
    r=$((r + 1))
done
mo=$(echo $uo | median); ms=$(echo $us | median)
row "unpack-zip 20,000 empty" "$mo" "$ms" "$(echo "20000 / $mo" | bc) entries/s, at least 2000 (unzip $(echo "20000 / $ms" | bc))"

# Cabinet of 1 GiB against gcab and one sync.
po=""; ps=""; uo=""; us=""; r=0
while [ $r -lt "$RUNS" ]; do
    if [ $((r % 2)) -eq 0 ]; then
        clean; po="$po $(time_of ours_pack_cab big)"; uo="$uo $(time_of ours_unpack_cab big)"
        clean; ps="$ps $(time_of sys_pack_cab_synced big)"; us="$us $(time_of sys_unpack_cab_synced big)"
    else
        clean; ps="$ps $(time_of sys_pack_cab_synced big)"; us="$us $(time_of sys_unpack_cab_synced big)"
        clean; po="$po $(time_of ours_pack_cab big)"; uo="$uo $(time_of ours_unpack_cab big)"
    fi
    r=$((r + 1))
done
row "pack-cab 1 GiB" "$(echo $po | median)" "$(echo $ps | median)" "at most 1.1 (gcab + sync)"
row "unpack-cab 1 GiB" "$(echo $uo | median)" "$(echo $us | median)" "at most 1.1 (gcab + sync)"

# For information: ZIP of 1 GiB, and the 1,000 files unpacked one by one.
for set in big many; do
    for kind in zip cab; do
        [ $set = big ] && [ $kind = cab ] && continue
        po=""; ps=""; uo=""; us=""; r=0
        while [ $r -lt "$RUNS" ]; do
            clean; po="$po $(time_of ours_pack_$kind $set)"; uo="$uo $(time_of ours_unpack_$kind $set)"
            clean; ps="$ps $(time_of sys_pack_$kind $set)"; us="$us $(time_of sys_unpack_$kind $set)"
            r=$((r + 1))
        done
        [ $set = big ] && row "pack-$kind 1 GiB" "$(echo $po | median)" "$(echo $ps | median)" "(zip)"
        row "unpack-$kind $set" "$(echo $uo | median)" "$(echo $us | median)" "($([ $kind = zip ] && echo unzip || echo gcab))"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
