# Shared by run.sh and test.sh: install what is missing, then build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# The packages named as arguments, or else those of scripts/packages.txt.
install_packages() {
    local missing=() wanted=("$@") pkg
    if ((${#wanted[@]} == 0)); then
        while read -r pkg; do
            [[ -z "$pkg" || "$pkg" == \#* ]] || wanted+=("$pkg")
        done < "$ROOT/scripts/packages.txt"
    fi
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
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
# -noreset: a server that resets when its last client leaves turns away a
# client that connects at that moment.
start_private_xvfb() {
    local fd display
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 "$1" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 10 display <&"$fd" || { echo "Xvfb did not start" >&2; return 1; }
    exec {fd}<&-
    export DISPLAY=":$display"
}

# A UDP port on 127.0.0.1 that no one holds now. Every daemon a script or
# benchmark starts gets one of its own: a fixed port (or 0, which the daemon
# reads as its default 7766) would let two of them, or one and a test, run
# into each other's daemon.
free_udp_port() {
    python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The README's pictures are made in one fixed folder, so that the paths they
# show say something and stay the same from run to run. Made anew for each
# run (a folder left there, by another user or an earlier run, is never
# taken over) and removed by the caller's clean-up; prints its path.
PICTURES_DIR=/tmp/corvane
pictures_dir() {
    mkdir -m 0700 "$PICTURES_DIR" || { echo "$PICTURES_DIR is there already: remove it and run again" >&2; return 1; }
    echo "$PICTURES_DIR"
}

# The moment the daemon's clock shows in the pictures: it stands still there
# (wall clock only; its timers run on the monotonic clock, left as it is).
PICTURES_TIME="2026-01-05 09:30:00"
at_pictures_time() {
    FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$PICTURES_TIME" "$@"
}
