#!/usr/bin/env bash
# Makes docs/manager-dirwatcher.png, docs/manager-global.png and
# docs/manager-interval.png: the configuration manager on the example
# configuration (its hot folder shown, then the Global tab, then the
# interval dialog of the trigger picture's menu), on a private X server and
# driven with keys as a user drives it. The example lives in $PICTURES_DIR
# (/tmp/corvane), so the pictures show a path that means something and come
# out the same from run to run. Run again whenever the windows change.
#   scripts/manager-screenshots.sh [build-dir]
set -euo pipefail
source "$(dirname "$0")/common.sh"
build="${1:-$BUILD_DIR}"
corv="$build/bin/corv"
docs="$ROOT/docs"
[ -x "$corv" ] || { echo "corv not built in $build" >&2; exit 1; }
for tool in Xvfb xwd xwdtopnm pnmpaste pnmtopng xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done

work="$(pictures_dir)"
corv_pid=""
cleanup() {
  [ -n "$corv_pid" ] && kill "$corv_pid" 2>/dev/null && wait "$corv_pid" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb 1024x768x24

# The example configuration with its folders below the work folder.
mkdir -p "$work/examples/system" "$work/examples/hotfolder/in" "$work/examples/hotfolder/out" "$work/examples/logs"
cp "$ROOT/examples/corv5.ini" "$work/examples/"
config="$work/examples/system/corv5.ini"
example_config "$work/examples" "$config"
CORVANE_SYSTEM_DIR="$work/examples/system" XDG_CONFIG_HOME="$work/xdg" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=xcb "$corv" "$config" >"$work/corv.out" 2>&1 &
corv_pid=$!

# The id of the top-level window whose name is $1, waiting up to 10 s.
window_of() {
  local id=""
  for _ in $(seq 1 100); do
    id="$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" 'index($0, t) {print $1; exit}')"
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\" came up" >&2
  cat "$work/corv.out" >&2
  exit 1
}
# Keys typed into the window $1 (focused directly: there is no window manager).
keys() {
  local id="$1"; shift
  xdotool windowfocus --sync "$id" key --delay 50 "$@"
  sleep 0.5 # the window repaints
}
shot() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng -compression 9 > "$2"
  echo "wrote $2"
}

main="$(window_of "Velmora · Corvane v5.4 · Configuration Manager")"
sleep 2 # the splash screen's hold ends and the window settles
mkdir -p "$docs"

# The Dirwatcher tab on the hot folder: from the tab bar, which has the
# focus first, into the Dirwatcher list and one entry down.
keys "$main" Tab Down
shot "$main" "$docs/manager-dirwatcher.png"

# The tab bar is one step back from the list; Right shows the next tab.
keys "$main" shift+Tab Right
shot "$main" "$docs/manager-global.png"

# Back on the Dirwatcher tab, into the list and along the tab order (state
# box, four list buttons, description, trigger type) to the trigger
# picture, whose menu opens on Space; its second entry is "Interval".
keys "$main" Left Tab Tab Tab Tab Tab Tab Tab Tab Tab space
keys "$main" Down Down Return
interval="$(window_of "Setup Trigger Interval")"
keys "$interval" 4 5
# The dialog over the window it belongs to, at its place on the screen.
# Each is taken from its own window: the screen's copy of a dialog lacks
# its content.
xwd -silent -id "$interval" | xwdtopnm 2>/dev/null > "$work/dialog.pnm"
xwd -silent -id "$main" | xwdtopnm 2>/dev/null > "$work/main.pnm"
at() { xwininfo -id "$1" | awk -v k="$2" '$0 ~ k {print $NF}'; }
left=$(( $(at "$interval" "Absolute upper-left X") - $(at "$main" "Absolute upper-left X") ))
top=$(( $(at "$interval" "Absolute upper-left Y") - $(at "$main" "Absolute upper-left Y") ))
pnmpaste "$work/dialog.pnm" "$left" "$top" "$work/main.pnm" | pnmtopng -compression 9 > "$docs/manager-interval.png"
echo "wrote $docs/manager-interval.png"
