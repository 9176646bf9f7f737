# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

install_packages() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$ROOT/scripts/packages.txt"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo=sudo
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
    fi
}

build_all() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Runs every test of the build. Most tests spend their time waiting (on
# local servers, X servers, child programs, the daemon's start pause), so
# four run per core; beyond eight the run is as long as its longest test.
run_tests() {
    local jobs=$(($(nproc) * 4))
    jobs=$((jobs > 8 ? 8 : jobs))
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$jobs" --timeout 300
}

# Writes the example configuration with its folders made absolute: $1 is the
# examples folder, $2 the file to write. The folder's name may hold blanks
# and the characters that sed's replacement reads (&, #, backslash).
example_config() {
    local escaped
    escaped=$(printf '%s' "$1" | sed 's/[\\&#]/\\&/g')
    sed "s#@EXAMPLES@#$escaped#g" "$1/corv5.ini" > "$2"
}

# Starts Xvfb on a free display of its own (Xvfb names it on the descriptor
# we give it, so no other X server is ever met) and exports DISPLAY; $1 is
# the screen size (for example 1024x768x24). XVFB_PID is its process id.
start_private_xvfb() {
    local fd display
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 10 display <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
    exec {fd}<&-
    export DISPLAY=":$display"
}
