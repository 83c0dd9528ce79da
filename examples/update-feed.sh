#!/bin/sh
# One whole update against a local update feed: makes a version 2.0 package
# and its update document in a feed folder, serves the folder on 127.0.0.1
# with pvupdate-feed, installs pvupdate as version 1.0 in a temporary
# install root and runs it there with --autorun. Prints the updater's steps
# and the new version directory.
#   examples/update-feed.sh           (after a build; BUILD_DIR defaults to build)
#   examples/update-feed.sh --serve   only serve the feed and print the command
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BUILD_DIR:-$ROOT/build}/bin
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/update-feed.XXXXXX")
FEED_PID=
cleanup() {
  if [ -n "$FEED_PID" ]; then kill "$FEED_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The package holds what 2.0 changes; the install lays it over a copy of
# the running version.
mkdir -p "$WORK/tree/docs" "$WORK/feed"
echo "2.0" > "$WORK/tree/version.txt"
echo "What is new in 2.0" > "$WORK/tree/docs/changes.txt"
(cd "$WORK/tree" && 7z a -bd -tzip "$WORK/feed/palvo-2.0.zip" . >/dev/null)
MD5=$(md5sum "$WORK/feed/palvo-2.0.zip" | cut -d' ' -f1)
SHA=$(sha256sum "$WORK/feed/palvo-2.0.zip" | cut -d' ' -f1)
cat > "$WORK/feed/update.json" <<JSON
{"response":{"error":0,"data":{"ver":"2.0","ratio":100,"desc":"<b>Version 2.0</b>: faster start",
 "install_url":"@FEED@palvo-2.0.zip","install_md5":"$MD5","install_sha256":"$SHA"}}}
JSON

"$BIN/pvupdate-feed" "$WORK/feed" > "$WORK/feed.url" &
FEED_PID=$!
for _ in $(seq 100); do [ -s "$WORK/feed.url" ] && break; sleep 0.1; done
BASE=$(head -n 1 "$WORK/feed.url")
[ -n "$BASE" ] || { echo "the feed did not start" >&2; exit 1; }

# Version 1.0: the updater, the marker file and a config.ini that logs
# every step; data, log and single-instance files stay in the work folder.
mkdir -p "$WORK/root/1.0"
cp "$BIN/pvupdate" "$WORK/root/1.0/"
: > "$WORK/root/1.0/palvo"
printf '[application]\nlocale=en_US\nlog_level=4\nlog_verbose=0\n' > "$WORK/root/1.0/config.ini"
export XDG_DATA_HOME="$WORK/share" WEXA_DATA_DIR="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

COMMAND="$WORK/root/1.0/pvupdate --url ${BASE}update.json --ver 1.0 --autorun"
if [ "${1:-}" = "--serve" ]; then
  echo "Feed: $BASE (update.json, palvo-2.0.zip). Run the updater with:"
  echo "  $COMMAND"
  echo "Press Ctrl-C to stop."
  wait "$FEED_PID"
  exit 0
fi

echo "Feed: $BASE"
echo "Running: $COMMAND"
$COMMAND
echo "Updater log:"
sed 's/^/  /' "$WEXA_DATA_DIR/logs/pvupdate.log" | grep -E 'check update|update to|download|verified|install' || true
echo "Install root now holds: $(ls "$WORK/root" | tr '\n' ' ')"
test "$(cat "$WORK/root/2.0/version.txt")" = "2.0"
echo "Version 2.0 installed: $(cat "$WORK/root/2.0/docs/changes.txt")"
