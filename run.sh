#!/usr/bin/env bash
# Installs what is missing, builds, and starts the daemon on the bundled
# example configuration (examples/corv5.ini). Drop a file into
# examples/hotfolder/in and watch the daemon move it to examples/hotfolder/out.
source "$(dirname "$0")/scripts/common.sh"
install_packages
build_all
EX="$ROOT/examples"
mkdir -p "$EX/hotfolder/in" "$EX/hotfolder/out" "$EX/logs"
export CORVANE_SYSTEM_DIR=${CORVANE_SYSTEM_DIR:-$EX/system}
mkdir -p "$CORVANE_SYSTEM_DIR"
# The example names its folders relative to examples/: make them absolute.
example_config "$EX" "$CORVANE_SYSTEM_DIR/corv5.ini"
echo "Starting corvd on $CORVANE_SYSTEM_DIR/corv5.ini (Ctrl+C ends it)"
exec "$BUILD_DIR/bin/corvd" "$CORVANE_SYSTEM_DIR/corv5.ini"
