#!/bin/bash
# Web socket speed as scripts see it, in one run against one local echo
# server (tests/bench/websocket/echo_server.js on Node's TCP sockets, the
# code of neither client): the same client script
# (tests/bench/websocket/client.js) run by wexa-host over the runtime's
# WebSocket ("ours") and by Node.js over its built-in WebSocket (node
# --experimental-websocket, the reference), in turns, RUNS times each
# (default 5), for
#   - TEXT_COUNTS text messages like a whiteboard's frames (default 1 000 and
#     100 000), in windows of 1 000 (the next window once the last came back);
#   - BINARY_COUNT binary messages of 1 MiB (default 200), in windows of 8.
# Printed per case and side, as medians: the time from the open to the last
# echo (ms, the script's own clock), the messages per second, the process's
# CPU time (user + system, start-up included: wexa-host loads libvomod, s)
# and its peak resident size (MB). Both sides must get every message back
# unchanged, and print the same.
#
# Usage: scripts/bench-websocket.sh [build dir]
#   The build dir defaults to build (BUILD_DIR=$PWD/build scripts/setup.sh;
#   not a sanitizer build); wexa-host and libvomod are built there when
#   missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
HOST=$BUILD/bin/wexa-host
SERVER=$ROOT/tests/bench/websocket/echo_server.js
CLIENT=$ROOT/tests/bench/websocket/client.js
RUNS=${RUNS:-5}
TEXT_COUNTS=${TEXT_COUNTS:-"1000 100000"}
BINARY_COUNT=${BINARY_COUNT:-200}

if grep -qs '^VO_SANITIZE:BOOL=ON$' "$BUILD/CMakeCache.txt"; then
  echo "$BUILD is a sanitizer build: its figures say nothing of speed" >&2
  exit 2
fi
command -v node >/dev/null || { echo "node is not installed (package nodejs)" >&2; exit 2; }
if [ ! -x "$HOST" ] || [ ! -e "$BUILD/lib/libvomod.so" ]; then
  [ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target wexa-host vomod >/dev/null
fi
. "$ROOT/scripts/env.sh"
export QT_QPA_PLATFORM=offscreen
DATA=$(mktemp -d "${TMPDIR:-/tmp}/vo-bench-websocket.XXXXXX")

# The echo server lives until its input closes.
exec 3> >(node "$SERVER" > "$DATA/port")
trap 'exec 3>&-; rm -rf "$DATA"' EXIT
for _ in $(seq 1 100); do [ -s "$DATA/port" ] && break; sleep 0.05; done
PORT=$(awk '/^port/ { print $2 }' "$DATA/port")
[ -n "$PORT" ] || { echo "the echo server did not start" >&2; exit 1; }
URL=ws://127.0.0.1:$PORT/

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run SIDE ARGS...: one client process; appends its figures to the side's
# lists and checks what it received against the other side's.
declare -A ms cpu rss got
run() {
  local side=$1 key=$2; shift 2
  local out
  if [ "$side" = ours ]; then
    out=$(/usr/bin/time -f "cpu %U %S rss %M" -o "$DATA/time" "$HOST" --load vomod --timeout 600 "$CLIENT" "$URL" "$@" \
          2>"$DATA/err") || { echo "ours failed: $(cat "$DATA/err")" >&2; exit 1; }
  else
    out=$(/usr/bin/time -f "cpu %U %S rss %M" -o "$DATA/time" node --experimental-websocket "$CLIENT" "$URL" "$@" \
          2>"$DATA/err") || { echo "node failed: $(cat "$DATA/err")" >&2; exit 1; }
  fi
  local received; received=$(echo "$out" | grep '^received')
  case "$received" in
    *" 0 changed") ;;
    *) echo "$side, $key: $received" >&2; exit 1 ;;
  esac
  if [ -n "${got[$key]:-}" ] && [ "${got[$key]}" != "$received" ]; then
    echo "$key: the sides differ: \"${got[$key]}\" against \"$received\"" >&2
    exit 1
  fi
  got[$key]=$received
  ms[$side-$key]+=" $(echo "$out" | awk '/^ms / { print $2 }')"
  cpu[$side-$key]+=" $(awk '/^cpu/ { print $2 + $3 }' "$DATA/time")"
  rss[$side-$key]+=" $(awk '/^cpu/ { printf "%.1f", $5 / 1024 }' "$DATA/time")"
}

cases=""
for n in $TEXT_COUNTS; do cases="$cases text:$n:1000:0"; done
cases="$cases binary:$BINARY_COUNT:8:1048576"
for _ in $(seq 1 "$RUNS"); do # in turns
  for c in $cases; do
    IFS=: read -r kind count window size <<<"$c"
    for side in ours node; do
      run "$side" "$c" "$kind" "$count" "$window" "$size"
    done
  done
done

echo "Web socket echo from a script, $RUNS runs each in turns; ours: wexa-host, reference: node $(node --version)"
printf '%-22s %-5s %10s %12s %10s %10s\n' "case" "side" "ms" "messages/s" "cpu s" "peak MB"
for c in $cases; do
  IFS=: read -r kind count window size <<<"$c"
  label="$kind $count"
  [ "$kind" = binary ] && label="binary $count x 1 MiB"
  for side in ours node; do
    m=$(echo "${ms[$side-$c]}" | median)
    printf '%-22s %-5s %10s %12s %10s %10s\n' "$label" "$side" "$m" \
      "$(awk -v n="$count" -v ms="$m" 'BEGIN { printf "%.0f", (ms > 0 ? n * 1000 / ms : 0) }')" \
      "$(echo "${cpu[$side-$c]}" | median)" "$(echo "${rss[$side-$c]}" | median)"
  done
  echo "  both: ${got[$c]}"
done
