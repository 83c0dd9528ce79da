#!/bin/bash
# MQTT speed of our client and message store, side by side with reference
# tools, in one run against one local mosquitto:
#  1. messages per second published and received at QoS 0 and QoS 1: ours
#     (bench_mqtt pubsub: one created client publishes COUNT payloads of SIZE
#     bytes, another receives them as "message" events) against
#     mosquitto_pub -l feeding mosquitto_sub -C COUNT;
#  2. a burst of STORE_COUNT chat messages filed into a store on disk
#     (bench_mqtt store) against Python's sqlite3 writing the same rows in
#     one transaction per message (write-ahead log, normal syncing both).
# Each is run RUNS times in turns (default 3); the best counts. Ratios are
# ours / reference (goal: at least 0.8 for 1; at least 20000 filed per
# second for 2).
#
# Usage: scripts/bench-mqtt.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_mqtt is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_mqtt
RUNS=${RUNS:-3}
COUNT=${COUNT:-20000}
SIZE=${SIZE:-100}
STORE_COUNT=${STORE_COUNT:-5000}
DATA=${VO_BENCH_DIR:-$BUILD/bench-mqtt}

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j4 --target bench_mqtt >/dev/null
fi
. "$ROOT/scripts/env.sh"
mkdir -p "$DATA"

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$DATA/mosquitto.conf" <<CONF
listener $PORT 127.0.0.1
allow_anonymous true
persistence false
max_queued_messages 0
log_dest none
user root
CONF
mosquitto -c "$DATA/mosquitto.conf" &
BROKER=$!
trap 'kill $BROKER 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.05; done

awk -v n="$COUNT" -v size="$SIZE" 'BEGIN { line = sprintf("%*s", size, ""); gsub(/ /, "p", line)
                                        for (i = 0; i < n; i++) print line }' > "$DATA/lines"

now_ms() { date +%s%3N; }
# mosquitto_sub waits for COUNT messages while mosquitto_pub -l sends them.
ref_once() {
  local qos=$1
  mosquitto_sub -h 127.0.0.1 -p "$PORT" -t bench/t -q "$qos" -C "$COUNT" > /dev/null &
  local sub=$!
  sleep 0.5
  local t0; t0=$(now_ms)
  mosquitto_pub -h 127.0.0.1 -p "$PORT" -t bench/t -q "$qos" -l < "$DATA/lines"
  wait $sub
  echo $(( $(now_ms) - t0 ))
}
ours_once() {
  "$BENCH" pubsub "$PORT" "$1" "$COUNT" "$SIZE" | awk '/^ms/ { print $2 }'
}
store_once() {
  "$BENCH" store "$DATA/msg.db" "$STORE_COUNT" | awk '/^ms/ { print $2 }'
}
sqlite_once() {
  python3 "$ROOT/tests/bench/mqtt/sqlite_reference.py" "$DATA/ref.db" "$STORE_COUNT" | awk '/^ms/ { print $2 }'
}
best() { # command... -> the smallest of RUNS results
  local b=""
  for _ in $(seq 1 "$RUNS"); do
    local t; t=$("$@")
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%d", n * 1000 / (ms > 0 ? ms : 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-34s %10s %12s\n' "measure" "best ms" "per second"
for qos in 0 1; do
  ref_ms=""; ours_ms=""
  for _ in $(seq 1 "$RUNS"); do  # in turns
    t=$(ref_once "$qos");  if [ -z "$ref_ms" ] || [ "$t" -lt "$ref_ms" ]; then ref_ms=$t; fi
    t=$(ours_once "$qos"); if [ -z "$ours_ms" ] || [ "$t" -lt "$ours_ms" ]; then ours_ms=$t; fi
  done
  printf '%-34s %10d %12d\n' "mosquitto_pub/sub QoS $qos" "$ref_ms" "$(rate "$COUNT" "$ref_ms")"
  printf '%-34s %10d %12d\n' "ours QoS $qos" "$ours_ms" "$(rate "$COUNT" "$ours_ms")"
  echo "QoS $qos ratio ours/reference (messages per second): $(ratio "$(rate "$COUNT" "$ours_ms")" "$(rate "$COUNT" "$ref_ms")")"
done
store_ms=""; sqlite_ms=""
for _ in $(seq 1 "$RUNS"); do
  t=$(sqlite_once); if [ -z "$sqlite_ms" ] || [ "$t" -lt "$sqlite_ms" ]; then sqlite_ms=$t; fi
  t=$(store_once);  if [ -z "$store_ms" ] || [ "$t" -lt "$store_ms" ]; then store_ms=$t; fi
done
printf '%-34s %10d %12d\n' "python sqlite3, txn per message" "$sqlite_ms" "$(rate "$STORE_COUNT" "$sqlite_ms")"
printf '%-34s %10d %12d\n' "ours, store filing a burst" "$store_ms" "$(rate "$STORE_COUNT" "$store_ms")"
echo "store ratio ours/reference: $(ratio "$(rate "$STORE_COUNT" "$store_ms")" "$(rate "$STORE_COUNT" "$sqlite_ms")") (goal: 20000 per second)"
echo "messages $COUNT x $SIZE bytes, store burst $STORE_COUNT, runs $RUNS, data in $DATA"
