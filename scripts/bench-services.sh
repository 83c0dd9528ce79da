#!/bin/bash
# Speed of the services that scripts drive, side by side with references, in
# one run (scripts in tests/bench/services):
#  1. SQL inserts from a script through wexa-host (sqlite.js) against Python's
#     sqlite3 (sqlite_python.py), SQL_COUNT rows inside one transaction:
#     "batch" (one executeSqlBatch against executemany; goal: within 3x) and
#     "calls" (one executeSql per row against one execute per row; goal:
#     within 6x); each first in a fresh process, then "warm" (after the same
#     inserts into another table of the same process); each run also prints
#     what its table holds and its journal mode and synchronous setting,
#     which must be the same on both sides;
#  2. local-socket packets: a client sends packets to a server of the same
#     script, which sends each back (localsocket.js, RNLocalSocketManager and
#     RNLocalServerManager), against the same exchange in Node.js
#     (localsocket_node.js): 100 B (goal: at least 0.6x Node's rate),
#     4 KiB and 1 MiB (at least 0.8x), and 100 B at 1 000 and 100 000
#     packets (linear);
#  3. memory of a script slower than its peer: 1 000 packets of 1 MiB written
#     at full speed (localsocket_writer.py) to a script that is busy 2 ms on
#     each (localsocket_slow.js); the peak resident size of wexa-host;
#  4. memory of a peer slower than the script: MEM_COUNT packets of 1 MiB
#     sent at once by a script (localsocket_sender.js) to a peer reading
#     64 KiB every 2 ms (localsocket_reader.py); the sends over the socket's
#     bound are refused with "error" events, which the script counts; the
#     peak resident size of wexa-host.
# Ours and the reference run in turns, RUNS times each (default 5); the
# medians count. A ratio is our rate over the reference's. First it prints
# the load and what touching a fresh 4 KiB page of memory costs on this
# machine: a fresh process pays that for every page it fills, and the SQL
# runs in a fresh process fill thousands (a virtual machine may charge tens
# of microseconds a page).
#
# Usage: scripts/bench-services.sh [build dir [earlier build dir]]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when wexa-host is missing.
#   OURS_CPUS and REF_CPUS (taskset lists, say 4,5 and 6,7) pin the sides
#   to cores of their own on a machine doing other work.
#   An earlier build dir (another checkout's build, say before a change)
#   runs as a third contender in the same turns: its rate and its ratio to
#   the reference are printed beside ours.
#   SMOKE=1 runs every case once with tiny sizes (a check that it works).
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
HOST=$BUILD/bin/wexa-host
EARLIER=${2:+$2/bin/wexa-host}
BENCH=$ROOT/tests/bench/services
SMOKE=${SMOKE:-0}
if [ "$SMOKE" = 1 ]; then
  RUNS=1 SQL_COUNT=50 SIZES="100:20:10 4096:20:10 1048576:4:2" LINEAR="10 100" MEM_COUNT=8
else
  RUNS=${RUNS:-5} SQL_COUNT=${SQL_COUNT:-20000}
  # size:count:window
  SIZES=${SIZES:-"100:100000:1000 4096:50000:1000 1048576:1000:16"}
  LINEAR=${LINEAR:-"1000 100000"}
  MEM_COUNT=${MEM_COUNT:-1000}
fi
DATA=$(mktemp -d "${TMPDIR:-/tmp}/vo-bench-services.XXXXXX")
trap 'rm -rf "$DATA"' EXIT

if [ ! -x "$HOST" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target wexa-host vomod >/dev/null
fi
. "$ROOT/scripts/env.sh"
command -v node >/dev/null || { echo "node is not installed (package nodejs)"; exit 2; }

pin() { if [ -n "$1" ]; then taskset -c "$1" "${@:2}"; else "${@:2}"; fi; }
host() { pin "${OURS_CPUS:-}" "$HOST" --load vomod --timeout 600 "$@" 2>"$DATA/host.err"; }
earlier() { pin "${OURS_CPUS:-}" "$EARLIER" --load vomod --timeout 600 "$@" 2>"$DATA/host.err"; }
ref() { pin "${REF_CPUS:-}" "$@"; }
ms_of() { awk '/^ms / { print $2 }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.0f", (ms > 0 ? n * 1000 / ms : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# compare LABEL N "ours command" "reference command": RUNS turns of each
# (and of the earlier host's, the ours command with "host" made "earlier"),
# the side that goes first alternating. A side's "check" line, when it
# prints one, must be the reference's.
compare() {
  local label=$1 n=$2 ours=$3 ref=$4 o="" r="" e="" t out run refcheck="" ourcheck=""
  for run in $(seq 1 "$RUNS"); do
    for side in $([ $((run % 2)) = 1 ] && echo ours ref || echo ref ours); do
      if [ "$side" = ref ]; then
        out=$(eval "$ref"); t=$(ms_of <<<"$out"); [ -n "$t" ] || { echo "$label: reference failed"; exit 1; }; r="$r $t"
        refcheck=$(grep '^check' <<<"$out" || true)
      else
        out=$(eval "$ours"); t=$(ms_of <<<"$out"); [ -n "$t" ] || { echo "$label: ours failed"; exit 1; }; o="$o $t"
        ourcheck=$(grep '^check' <<<"$out" || true)
      fi
    done
    [ "$ourcheck" = "$refcheck" ] || { echo "$label: ours and the reference differ: $ourcheck / $refcheck"; exit 1; }
    if [ -n "$EARLIER" ]; then
      out=$(eval "${ours/host /earlier }"); t=$(ms_of <<<"$out"); [ -n "$t" ] || { echo "$label: earlier failed"; exit 1; }
      e="$e $t"
    fi
  done
  local om rm; om=$(echo "$o" | median); rm=$(echo "$r" | median)
  printf '%-34s ours %10s/s (%s ms)   reference %10s/s (%s ms)   ratio %s' "$label" \
    "$(rate "$n" "$om")" "$om" "$(rate "$n" "$rm")" "$rm" "$(ratio "$rm" "$om")"
  if [ -n "$EARLIER" ]; then
    local em; em=$(echo "$e" | median)
    printf '   earlier %10s/s (%s ms) ratio %s' "$(rate "$n" "$em")" "$em" "$(ratio "$rm" "$em")"
  fi
  printf '\n'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; ours on cores ${OURS_CPUS:-any}, the reference on ${REF_CPUS:-any}"
python3 -c '
import mmap, time
size = 64 << 20
memory = mmap.mmap(-1, size)
start = time.perf_counter()
for at in range(0, size, 4096):
    memory[at] = 1
print("a fresh 4 KiB page of memory costs %.2f us to touch here" % ((time.perf_counter() - start) * 1e6 / (size // 4096)))'
echo "SQL: $SQL_COUNT rows inside one transaction; ours: wexa-host sqlite.js, reference: Python sqlite3 $(python3 -c 'import sqlite3; print(sqlite3.sqlite_version)') (both: journal, synchronous and rows checked alike)"
# "warm": the timed inserts follow the same ones into another table in the
# same process (memory as a long-running process has it).
for c in batch calls batch:warm calls:warm; do
  IFS=: read -r mode warm <<<"$c"
  compare "sql $mode${warm:+ $warm}" "$SQL_COUNT" \
    "rm -f '$DATA/o.db'; host '$BENCH/sqlite.js' $mode $SQL_COUNT '$DATA/o.db' $warm" \
    "rm -f '$DATA/r.db'; ref python3 '$BENCH/sqlite_python.py' $mode $SQL_COUNT '$DATA/r.db' $warm"
done

echo "Local sockets: echoed packets; ours: wexa-host localsocket.js, reference: node $(node --version) localsocket_node.js"
cases=""
for s in $SIZES; do cases="$cases $s"; done
for n in $LINEAR; do cases="$cases 100:$n:1000"; done
for c in $cases; do
  IFS=: read -r size count window <<<"$c"
  compare "socket ${size} B x ${count}" "$count" \
    "host '$BENCH/localsocket.js' $count $size $window '$DATA/o.sock'" \
    "ref node '$BENCH/localsocket_node.js' $count $size $window '$DATA/r.sock'"
done

echo "Memory: $MEM_COUNT packets of 1 MiB to a script busy 2 ms on each"
rm -f "$DATA/slow.sock"
/usr/bin/time -f "peak %M KiB" -o "$DATA/time" "$HOST" --load vomod --timeout 600 "$BENCH/localsocket_slow.js" \
  "$DATA/slow.sock" "$MEM_COUNT" 2 > "$DATA/slow.out" &
slow=$!
python3 "$BENCH/localsocket_writer.py" "$DATA/slow.sock" "$MEM_COUNT" 1048576 > /dev/null
wait $slow
echo "  $(cat "$DATA/slow.out"); wexa-host $(cat "$DATA/time") for $MEM_COUNT MiB sent"

echo "Memory: a script sending $MEM_COUNT packets of 1 MiB at once to a peer reading 64 KiB every 2 ms"
rm -f "$DATA/reader.sock"
python3 "$BENCH/localsocket_reader.py" "$DATA/reader.sock" 2 > "$DATA/reader.out" &
reader=$!
for _ in $(seq 1 100); do [ -S "$DATA/reader.sock" ] && break; sleep 0.05; done
/usr/bin/time -f "peak %M KiB" -o "$DATA/time" "$HOST" --load vomod --timeout 600 "$BENCH/localsocket_sender.js" \
  "$DATA/reader.sock" "$MEM_COUNT" 1048576 > "$DATA/sender.out" 2>/dev/null
wait $reader
grep -q ^sent "$DATA/sender.out" || { echo "sender failed"; exit 1; }
echo "  $(grep ^sent "$DATA/sender.out"); the peer $(tail -1 "$DATA/reader.out") (whole packets, bytes); wexa-host $(cat "$DATA/time")"
