#!/usr/bin/env bash
# Makes docs/logwindow.png and docs/traymenu.png: the daemon's log window
# and its notification-area menu with the example configuration, on a
# private X server with a stub notification area. The example lives in
# $PICTURES_DIR (/tmp/corvane) and the daemon's clock stands at one moment
# (faketime), so the pictures show a path that means something and come out
# the same from run to run. Run again whenever the windows change.
#   scripts/screenshot.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/common.sh"
build="${1:-$root/build}"
corvd="$build/bin/corvd"
traystub="$build/tests/helpers/traystub"
out="$root/docs/logwindow.png"
menu_out="$root/docs/traymenu.png"
[ -x "$corvd" ] && [ -x "$traystub" ] || { echo "corvd or the tray stub not built in $build" >&2; exit 1; }
for tool in Xvfb xwd xwdtopnm pnmcut pnmtopng xdotool xwininfo faketime; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (see scripts/packages.txt)" >&2; exit 1; }
done

work="$(pictures_dir)"
corvd_pid=""; tray_pid=""
cleanup() {
  [ -n "$corvd_pid" ] && kill "$corvd_pid" 2>/dev/null && wait "$corvd_pid" 2>/dev/null || true
  [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null && wait "$tray_pid" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_private_xvfb 1024x600x24
"$traystub" > "$work/tray.out" 2>/dev/null &
tray_pid=$!

# The example configuration, started with the window shown and a few
# lines in the log.
ex="$work/examples"
config="$ex/system/corv5.ini"
mkdir -p "$ex/system" "$ex/hotfolder/in" "$ex/hotfolder/out" "$ex/logs"
cp "$root/examples/corv5.ini" "$ex/"
example_config "$ex" "$config"
# The clock stands still, so no file would ever have been still for a
# second: the hot folder takes files at once.
sed -i -e 's/^AutoStart=.*/AutoStart=1/' -e 's/^AutoStartState=.*/AutoStartState=1/' \
    -e 's/^StableTimer=.*/StableTimer=0/' \
    -e "s/^RemoteAccessPort=.*/RemoteAccessPort=$(free_udp_port)/" "$config"
# A placement and column widths as a user would keep them (twips).
cat > "$ex/system/registry.ini" <<'INI'
[Daemon]
LogWindowLeft=0
LogWindowTop=0
LogWindowWidth=10500
LogWindowHeight=5400
LogColumn1Width=2700
LogColumn2Width=7200
INI
# The invoices arrived a minute before the moment the daemon's clock shows.
touch -d "$PICTURES_TIME - 1 minute" "$ex/hotfolder/in/invoice-0001.pdf" "$ex/hotfolder/in/invoice-0002.pdf"
grep -q '^AutoStart=' "$config" || sed -i 's/^\[CONFIGURATION\]/&\nAutoStart=1\nAutoStartState=1/' "$config"
CORVANE_SYSTEM_DIR="$ex/system" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
  at_pictures_time "$corvd" "$config" >/dev/null 2>&1 &
corvd_pid=$!

window=""
for _ in $(seq 1 100); do
  window="$(xwininfo -root -tree 2>/dev/null | awk '/"Corvane (Daemon v|example)/ {print $1; exit}')"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the log window did not come up" >&2; exit 1; }
sleep 4 # start-up lines and the first polling ticks
mkdir -p "$(dirname "$out")"
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng -compression 9 > "$out"
echo "wrote $out"

# The menu a right click on the icon opens, at the top right of the screen.
icon="$(awk '/^docked/ {print $2, $3; exit}' "$work/tray.out")"
[ -n "$icon" ] || { echo "the icon did not dock" >&2; exit 1; }
# shellcheck disable=SC2086  # "x y" are two arguments
xdotool mousemove $icon click 3
sleep 1
width="$(xwininfo -root | awk '/Width:/ {print $2}')"
xwd -silent -root | xwdtopnm 2>/dev/null | pnmcut -left $((width - 240)) -top 0 -width 240 -height 240 \
  | pnmtopng -compression 9 > "$menu_out"
echo "wrote $menu_out"
