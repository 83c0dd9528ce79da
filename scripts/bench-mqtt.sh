#!/bin/bash
# MQTT speed of our client and message store, side by side with reference
# tools, in one run against one local mosquitto:
#  1. messages per second published and received at QoS 0 and QoS 1 from a
#     script: ours is tests/bench/mqtt/pubsub.js in wexa-host (one created
#     client publishes COUNT payloads of SIZE bytes, another receives them as
#     "message" events; at QoS 1 the receiver is the shared client, which
#     files each chat message into its store before the script sees it, as
#     the module does with every QoS 1 message); the reference is
#     mosquitto_pub -l feeding mosquitto_sub -C COUNT. Both are timed from
#     the first message sent by an already connected publisher (the
#     reference's lines go through a pipe that mosquitto_pub has had 0.5 s
#     to connect on) to the last message received;
#  2. STORE_COUNT chat messages filed into a store on disk (bench_mqtt
#     store) against Python's sqlite3 running the same statements
#     (sqlite_reference.py), both committing every 1000 messages with a
#     savepoint per message (our store's burst), write-ahead log and normal
#     syncing both; into each of STORE_CONVERS conversation counts (default
#     "10 100 1000": message i into conversation i % n). Ours also prints
#     how many statements it prepared while filing.
# Each is run RUNS times in turns (default 5); the medians count. Ratios are
# ours / reference in messages per second (above 1: ours is faster).
#
# Usage: scripts/bench-mqtt.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_mqtt or wexa-host is
#   missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_mqtt
HOST=$BUILD/bin/wexa-host
RUNS=${RUNS:-5}
COUNT=${COUNT:-20000}
SIZE=${SIZE:-100}
STORE_COUNT=${STORE_COUNT:-10000}
STORE_CONVERS=${STORE_CONVERS:-"10 100 1000"}
DATA=${VO_BENCH_DIR:-$BUILD/bench-mqtt}

if [ ! -x "$BENCH" ] || [ ! -x "$HOST" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_mqtt wexa-host vomod >/dev/null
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
# Debian installs the broker into /usr/sbin, off a normal user's PATH.
MOSQUITTO=$(command -v mosquitto || echo /usr/sbin/mosquitto)
"$MOSQUITTO" -c "$DATA/mosquitto.conf" &
BROKER=$!
trap 'kill $BROKER 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.05; done

awk -v n="$COUNT" -v size="$SIZE" 'BEGIN { line = sprintf("%*s", size, ""); gsub(/ /, "p", line)
                                        for (i = 0; i < n; i++) print line }' > "$DATA/lines"

now_ms() { date +%s%3N; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# mosquitto_sub waits for COUNT messages while mosquitto_pub -l sends the
# lines written into a pipe; the clock starts once both have connected.
ref_once() {
  local qos=$1
  rm -f "$DATA/lines.pipe"; mkfifo "$DATA/lines.pipe"
  mosquitto_sub -h 127.0.0.1 -p "$PORT" -t bench/t -q "$qos" -C "$COUNT" > /dev/null &
  local sub=$!
  mosquitto_pub -h 127.0.0.1 -p "$PORT" -t bench/t -q "$qos" -l < "$DATA/lines.pipe" &
  local pub=$!
  exec 4> "$DATA/lines.pipe"
  sleep 0.5
  local t0; t0=$(now_ms)
  cat "$DATA/lines" >&4
  exec 4>&-
  wait $sub
  echo $(( $(now_ms) - t0 ))
  wait $pub
}
ours_once() {
  rm -rf "$DATA/host-data"; mkdir -p "$DATA/host-data"
  WEXA_DATA_DIR="$DATA/host-data" "$HOST" --load vomod --timeout 300 "$ROOT/tests/bench/mqtt/pubsub.js" \
    "$PORT" "$1" "$COUNT" "$SIZE" 2>"$DATA/host.err" | awk '/^ms/ && $4 == '"$COUNT"' { print $2 }'
}
store_once() {
  "$BENCH" store "$DATA/msg.db" "$STORE_COUNT" "$1" | tee "$DATA/store.out" | awk '/^ms/ && $4 == '"$STORE_COUNT"' { print $2 }'
}
sqlite_once() {
  python3 "$ROOT/tests/bench/mqtt/sqlite_reference.py" "$DATA/ref.db" "$STORE_COUNT" "$1" 1000 | awk '/^ms/ { print $2 }'
}
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%d", n * 1000 / (ms > 0 ? ms : 1) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "medians of $RUNS runs in turns; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %10s %12s\n' "measure" "median ms" "per second"
for qos in 0 1; do
  r=""; o=""
  for _ in $(seq 1 "$RUNS"); do  # in turns
    t=$(ref_once "$qos"); r="$r $t"
    t=$(ours_once "$qos"); [ -n "$t" ] || { echo "ours failed at QoS $qos"; cat "$DATA/host.err"; exit 1; }; o="$o $t"
  done
  ref_ms=$(echo "$r" | median); ours_ms=$(echo "$o" | median)
  printf '%-44s %10d %12d\n' "mosquitto_pub/sub QoS $qos" "$ref_ms" "$(rate "$COUNT" "$ref_ms")"
  printf '%-44s %10d %12d\n' "ours (script) QoS $qos" "$ours_ms" "$(rate "$COUNT" "$ours_ms")"
  echo "QoS $qos ratio ours/reference (messages per second): $(ratio "$(rate "$COUNT" "$ours_ms")" "$(rate "$COUNT" "$ref_ms")")"
done
for convers in $STORE_CONVERS; do
  r=""; o=""
  for _ in $(seq 1 "$RUNS"); do
    t=$(sqlite_once "$convers"); r="$r $t"
    t=$(store_once "$convers"); [ -n "$t" ] || { echo "store failed"; exit 1; }; o="$o $t"
  done
  sqlite_ms=$(echo "$r" | median); store_ms=$(echo "$o" | median)
  printf '%-44s %10d %12d\n' "python sqlite3, $convers conversations" "$sqlite_ms" "$(rate "$STORE_COUNT" "$sqlite_ms")"
  printf '%-44s %10d %12d   (%s statements prepared)\n' "ours, store, $convers conversations" "$store_ms" \
    "$(rate "$STORE_COUNT" "$store_ms")" "$(awk '{ print $6 }' "$DATA/store.out")"
  echo "store ratio ours/reference, $convers conversations: $(ratio "$(rate "$STORE_COUNT" "$store_ms")" "$(rate "$STORE_COUNT" "$sqlite_ms")")"
done
echo "messages $COUNT x $SIZE bytes, store $STORE_COUNT messages committed every 1000, runs $RUNS, load after: $(cut -d' ' -f1-3 /proc/loadavg)"
