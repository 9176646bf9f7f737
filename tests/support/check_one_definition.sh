#!/usr/bin/env bash
# The test files of one area make one program. A class or inline function
# that two of them define for themselves under the same name, outside an
# anonymous namespace, would be one definition to the linker, and a test
# would silently run the other file's code. This fails the build instead.
#
#   check_one_definition.sh program object.o...
#
# Names that come from a shared header (a fixture of the area) are defined
# once in that header and pass.
set -euo pipefail
program=$1
shift
for o in "$@"; do
    [[ -f $o ]] || { echo "$program: no object file $o" >&2; exit 1; }
done

# Weak definitions in more than one object, leaving out those of the
# libraries (Qt, GoogleTest, the standard library, the project) and of the
# shared test support (namespace corvtest), which no test file defines.
candidates=$(for o in "$@"; do
    nm -C --defined-only "$o" | awk '$2 == "W" || $2 == "V" { $1 = ""; $2 = ""; print substr($0, 3) }' | sort -u
done | sort | uniq -d | grep -vE '^((typeinfo( name)?|vtable|VTT|guard variable|construction vtable) for |non-virtual thunk to |virtual thunk to |[a-z_ ]+ )?(std::|__gnu_cxx::|__cxx|testing::|Q[A-Za-z]*(::|<| )|q[A-Za-z_]*[(<]|corvane::|corvd::|corv::|corvtest::|DW\.ref\.|__)' || true)
[[ -z $candidates ]] && exit 0

# Where each object defines those names, by source file.
clash=$(for o in "$@"; do
    nm -C -l --defined-only "$o" | awk -F'\t' 'NF == 2 { print }' |
        names=$candidates awk -F'\t' 'BEGIN { n = split(ENVIRON["names"], a, "\n"); for (i = 1; i <= n; i++) want[a[i]] = 1 }
            { split($1, f, " "); name = $1; sub(/^[0-9a-f]+ [A-Za-z] /, "", name); file = $2; sub(/:[0-9]+$/, "", file)
              if ((f[2] == "W" || f[2] == "V") && (name in want)) print name "\t" file }'
done | sort -u | awk -F'\t' '{ files[$1] = files[$1] " " $2; count[$1]++ } END { for (n in count) if (count[n] > 1) print n ":" files[n] }')
if [[ -n $clash ]]; then
    echo "$program: test files define the same name differently (put file-local classes in an anonymous namespace):" >&2
    echo "$clash" >&2
    exit 1
fi
