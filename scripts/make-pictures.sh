#!/bin/sh
# Makes the README's pictures again from the examples that show them (the
# classroom, the controls, the media views and the Lottie view): each runs
# through wexa-host with --grab, and the picture of the one window it leaves
# open goes to docs/pictures/NAME.png. Builds what the examples run first (as
# scripts/run-example.sh does).
# Usage: scripts/make-pictures.sh
. "$(dirname "$0")/help.sh"
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
"$ROOT/scripts/setup.sh" --examples
. "$ROOT/scripts/env.sh"
OUT="$ROOT/docs/pictures"
SHOTS=$(mktemp -d "${TMPDIR:-/tmp}/pictures.XXXXXX")
trap 'rm -rf "$SHOTS"' EXIT
mkdir -p "$OUT"
for name in classroom controls media-views lottie; do
  # Its own data and temporary folders: the examples leave nothing behind.
  mkdir -p "$SHOTS/$name/tmp"
  WEXA_DATA_DIR="$SHOTS/$name/tmp" TMPDIR="$SHOTS/$name/tmp" \
    "$BUILD_DIR/bin/wexa-host" --timeout 60 --grab "$SHOTS/$name/grab" "$ROOT/examples/$name.js" >/dev/null 2>&1
  set -- "$SHOTS/$name/grab"/*.png
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "make-pictures: $name.js left $# windows, not one" >&2
    exit 1
  fi
  cp "$1" "$OUT/$name.png"
  echo "docs/pictures/$name.png"
done
