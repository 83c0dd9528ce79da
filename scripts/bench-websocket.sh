#!/bin/bash
# Memory of web socket frames, in one run against one local echo server:
# the runtime's WebSocketModule (bench_websocket ours: text frames sent by
# socket id in flushes of 1000, as a whiteboard sends them, each echo taken
# as a script event) beside a plain QWebSocket (bench_websocket qt), each
# for 1 000 and for 100 000 frames. Every run is a process of its own; the
# sides run in turns, RUNS times (default 3); the medians of the resident
# memory growth (kB, from after the socket opened to after the last echo)
# are printed. Goal: 100 000 frames grow no more than a few MB more than
# 1 000. Both sides must receive every echo.
#
# Usage: scripts/bench-websocket.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_websocket is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_websocket
RUNS=${RUNS:-3}
SMALL=${SMALL:-1000}
LARGE=${LARGE:-100000}

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j4 --target bench_websocket >/dev/null
fi
. "$ROOT/scripts/env.sh"
export QT_QPA_PLATFORM=offscreen

# The echo server lives until its input closes.
rm -f "$BUILD/bench-websocket.port"
exec 3> >("$BENCH" server > "$BUILD/bench-websocket.port")
for _ in $(seq 1 100); do [ -s "$BUILD/bench-websocket.port" ] && break; sleep 0.05; done
PORT=$(awk '/^port/ { print $2 }' "$BUILD/bench-websocket.port")
trap 'exec 3>&-' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A growth
declare -A times
for _ in $(seq 1 "$RUNS"); do  # in turns
  for frames in "$SMALL" "$LARGE"; do
    for side in qt ours; do
      line=$("$BENCH" "$side" "$PORT" "$frames")
      echoed=$(echo "$line" | awk '{ for (i = 1; i < NF; i++) if ($i == "echoed") print $(i + 1) }')
      if [ "$echoed" != "$frames" ]; then
        echo "$side with $frames frames received $echoed echoes" >&2
        exit 1
      fi
      growth[$side-$frames]+="$(echo "$line" | awk '{ for (i = 1; i < NF; i++) if ($i == "growth_kb") print $(i + 1) }') "
      times[$side-$frames]+="$(echo "$line" | awk '{ for (i = 1; i < NF; i++) if ($i == "ms") print $(i + 1) }') "
    done
  done
done

printf '%-10s %10s %18s %12s\n' "side" "frames" "median growth kB" "median ms"
for side in qt ours; do
  for frames in "$SMALL" "$LARGE"; do
    g=$(echo ${growth[$side-$frames]} | tr ' ' '\n' | median)
    t=$(echo ${times[$side-$frames]} | tr ' ' '\n' | median)
    printf '%-10s %10d %18d %12d\n' "$side" "$frames" "$g" "$t"
  done
done
small=$(echo ${growth[ours-$SMALL]} | tr ' ' '\n' | median)
large=$(echo ${growth[ours-$LARGE]} | tr ' ' '\n' | median)
echo "ours: $LARGE frames grew $(( large - small )) kB more than $SMALL (goal: a few MB at most); runs $RUNS"
