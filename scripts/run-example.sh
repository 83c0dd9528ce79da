#!/bin/sh
# Sets up (packages, build) and runs an example script through wexa-host.
# Usage: scripts/run-example.sh [examples/NAME.js] [ARG]...
. "$(dirname "$0")/help.sh"
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
"$ROOT/scripts/setup.sh" --examples
. "$ROOT/scripts/env.sh"
SCRIPT=${1:-$ROOT/examples/files.js}
[ $# -gt 0 ] && shift
exec "$BUILD_DIR/bin/wexa-host" --timeout 60 "$SCRIPT" "$@"
