#!/bin/sh
# The daemon core's dependency picture (daemon/, not its windows):
#   edges      distinct "module X includes daemon/Y.h" pairs (X.h and X.cpp
#              count as one module X; X including its own header is no edge)
#   to-engine  of those, the edges into Engine.h: a subsystem reaching back up
#              to the object that owns it
#   reach      calls through the engine to another subsystem (e_.scanner(),
#              engine.processing(), ...), and to engine services (clock, ui, ...)
#   state      reads and writes of the shared DaemonState (e_.st / st_)
#   includers  every file of the tree that includes daemon/Engine.h
#   rebuild    compile steps a change of daemon/State.h costs, from the
#              header dependencies ninja recorded in the last build of
#              $BUILD (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
files=$(ls daemon/*.h daemon/*.cpp)
subs='logger|fileOps|config|startup|processing|scheduler|scanner|placeholders|runner|workflow|userModules|plugins|remote|access'
svcs='clock|ui|boxes|registry|options|scrambleKey|exitRequested|requestExit|writeLog|updateMonitor'

pairs=$(for f in $files; do
    m=$(basename "$f"); m=${m%.*}
    sed -n 's/^#include "daemon\/\([A-Za-z]*\)\.h".*/\1/p' "$f" | while read -r y; do
        [ "$y" = "$m" ] || echo "$m $y"
    done
done | sort -u)
echo "edges:        $(echo "$pairs" | grep -c . || true)"
echo "to-engine:    $(echo "$pairs" | grep -c ' Engine$' || true)  ($(echo "$pairs" | awk '$2=="Engine"{printf "%s ", $1}'))"
echo "reach subsys: $(cat $files | grep -oE "\b(e_|engine|e_\.engine)(\.|->)($subs)\(\)" | wc -l)"
reachpairs=$(for f in $files; do
    m=$(basename "$f"); m=${m%.*}
    grep -oE "\b(e_|engine)(\.|->)($subs)\(\)" "$f" | sed -E 's/.*[.>]([a-zA-Z]+)\(\)/\1/' | sed "s/^/$m /"
done | sort -u)
echo "reach pairs:  $(echo "$reachpairs" | grep -c . || true)  (distinct module -> subsystem reached through the engine)"
echo "reach svc:    $(cat $files | grep -oE "\b(e_|engine)(\.|->)($svcs)\(" | wc -l)"
echo "state:        $(cat $files | grep -oE '\b(e_\.st|engine\.st|st_)\b' | wc -l)"
echo "includers of daemon/Engine.h:"
grep -rl --include='*.h' --include='*.cpp' '#include "daemon/Engine.h"' \
    daemon bench fuzz tests core platform plugins manager 2>/dev/null | sort | sed 's/^/  /'
if [ -f "$BUILD/.ninja_deps" ]; then
    # objects whose recorded header dependencies hold daemon/State.h: what
    # ninja compiles again after a change of it (as of the last build)
    objs=$(ninja -C "$BUILD" -t deps | awk '/^[^ ]/ { o = $1; sub(":$", "", o) } /daemon\/State\.h$/ { print o }' | sort -u)
    echo "rebuild on State.h: $(echo "$objs" | grep -c . || true) compile steps"
    echo "$objs" | sed 's|^|  |'
fi
