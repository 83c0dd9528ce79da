#!/bin/bash
# Web socket speed as scripts see it, in one run against one local echo
# server (tests/bench/websocket/echo_server.js on Node's TCP sockets, the
# code of neither client): the same client script
# (tests/bench/websocket/client.js) run by wexa-host over the runtime's
# WebSocket ("ours") and by Node.js over its built-in WebSocket (node
# --experimental-websocket, the reference), in turns (ours, node, ours,
# node ...), RUNS times each (default 5), for
#   - TEXT_COUNT text messages like a whiteboard's frames (default 100 000),
#     one round trip after the other;
#   - BINARY_COUNT binary messages of BINARY_SIZE bytes (default 1 000 of
#     64 KiB), one round trip after the other;
#   - RECEIVE_COUNT binary messages of 1 MiB (default 800) that the server
#     sends as fast as the client takes them, each checked and dropped (the
#     peak resident size is the figure here).
# The server runs on the cores SERVER_CPUS (default 6,7), each client on
# CLIENT_CPUS (default 2,3), apart from the server's (taskset).
# Printed per case and side, as medians: the time from the open to the last
# message (ms, the script's own clock), the messages per second, the
# process's CPU time (user + system, start-up included: wexa-host loads
# libvomod, s) and its peak resident size (MB). Both sides must get every
# message back unchanged, and print the same.
#
# Usage: scripts/bench-websocket.sh [-h|--help] [build dir]
#   The build dir defaults to build-rel (cmake -S . -B build-rel -G Ninja
#   -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON); not a sanitizer build.
#   wexa-host and libvomod are built there when missing.
set -euo pipefail

case "${1:-}" in
  -h|--help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "$0"
    exit 0 ;;
esac

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-rel}
HOST=$BUILD/bin/wexa-host
SERVER=$ROOT/tests/bench/websocket/echo_server.js
CLIENT=$ROOT/tests/bench/websocket/client.js
RUNS=${RUNS:-5}
TEXT_COUNT=${TEXT_COUNT:-100000}
BINARY_COUNT=${BINARY_COUNT:-1000}
BINARY_SIZE=${BINARY_SIZE:-65536}
RECEIVE_COUNT=${RECEIVE_COUNT:-800}
SERVER_CPUS=${SERVER_CPUS:-6,7}
CLIENT_CPUS=${CLIENT_CPUS:-2,3}

command -v taskset >/dev/null || { echo "taskset is not installed (package util-linux)" >&2; exit 2; }
. "$ROOT/scripts/bench-host.sh"
bench_host "$BUILD" wexa-host vomod
. "$ROOT/scripts/env.sh"
export QT_QPA_PLATFORM=offscreen
DATA=$(mktemp -d "${TMPDIR:-/tmp}/vo-bench-websocket.XXXXXX")

# The echo server lives until its input closes.
exec 3> >(taskset -c "$SERVER_CPUS" node "$SERVER" > "$DATA/port")
trap 'exec 3>&-; rm -rf "$DATA"' EXIT
for _ in $(seq 1 100); do [ -s "$DATA/port" ] && break; sleep 0.05; done
PORT=$(awk '/^port/ { print $2 }' "$DATA/port")
[ -n "$PORT" ] || { echo "the echo server did not start" >&2; exit 1; }
URL=ws://127.0.0.1:$PORT/

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run SIDE KEY ARGS...: one client process; appends its figures to the
# side's lists and checks what it received against the other side's.
declare -A ms cpu rss got
run() {
  local side=$1 key=$2; shift 2
  local out
  if [ "$side" = ours ]; then
    out=$(/usr/bin/time -f "cpu %U %S rss %M" -o "$DATA/time" taskset -c "$CLIENT_CPUS" \
          "$HOST" --load vomod --timeout 600 "$CLIENT" "$URL" "$@" 2>"$DATA/err") \
      || { echo "ours failed: $(cat "$DATA/err")" >&2; exit 1; }
  else
    out=$(/usr/bin/time -f "cpu %U %S rss %M" -o "$DATA/time" taskset -c "$CLIENT_CPUS" \
          node --experimental-websocket "$CLIENT" "$URL" "$@" 2>"$DATA/err") \
      || { echo "node failed: $(cat "$DATA/err")" >&2; exit 1; }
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

cases="text:$TEXT_COUNT:1:0 binary:$BINARY_COUNT:1:$BINARY_SIZE receive:$RECEIVE_COUNT:1:1048576"
for _ in $(seq 1 "$RUNS"); do # in turns
  for c in $cases; do
    IFS=: read -r kind count window size <<<"$c"
    for side in ours node; do
      run "$side" "$c" "$kind" "$count" "$window" "$size"
    done
  done
done

echo "Web socket from a script, $RUNS runs each in turns; ours: wexa-host ($(grep -s '^CMAKE_BUILD_TYPE:' \
  "$BUILD/CMakeCache.txt" | cut -d= -f2) build), reference: node $(node --version);" \
  "server on cores $SERVER_CPUS, clients on $CLIENT_CPUS; load$(uptime | sed 's/.*load average//')"
printf '%-30s %-5s %10s %12s %10s %10s\n' "case" "side" "ms" "messages/s" "cpu s" "peak MB"
for c in $cases; do
  IFS=: read -r kind count window size <<<"$c"
  case "$kind" in
    text) label="text $count, round trips" ;;
    binary) label="binary $count x $((size / 1024)) KiB, round trips" ;;
    receive) label="receive $count x 1 MiB" ;;
  esac
  for side in ours node; do
    m=$(echo "${ms[$side-$c]}" | median)
    printf '%-30s %-5s %10s %12s %10s %10s\n' "$label" "$side" "$m" \
      "$(awk -v n="$count" -v ms="$m" 'BEGIN { printf "%.0f", (ms > 0 ? n * 1000 / ms : 0) }')" \
      "$(echo "${cpu[$side-$c]}" | median)" "$(echo "${rss[$side-$c]}" | median)"
  done
  echo "  both: ${got[$c]}"
done
