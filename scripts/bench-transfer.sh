#!/bin/bash
# Download speed and memory of the file manager's transfer side by side with
# curl, in one run, from one loopback server. A file of SIZE_MB (default
# 1024) MiB of random bytes is made once in $VO_BENCH_DIR (default
# /tmp/vo-transfer-bench) and served over HTTP on 127.0.0.1 by a small Python
# server (sendfile, so the server is not the limit). curl and bench_download
# then fetch it in turns, RUNS times each (default 3); the best transfer
# time counts (curl's time_total; ours from the call to "finished"). Peak
# memory is each process's maximum resident size; for ours also the growth
# over the resident size before the download.
#
# Usage: scripts/bench-transfer.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_download is missing.
#   BASE=<build dir>: the bench_download of that build (a build before a
#   change, say) runs as well, in turns with curl and ours (curl, base,
#   ours, RUNS times), and its file is checked too; the table then also
#   gives each side's median transfer time and median CPU time (user +
#   system of the whole process, start-up included), with the load
#   average at the start and the end.
#   DOWNLOADS=N (default 1): each run of ours (and of the base, where its
#   bench_download takes a count) downloads N times in a row; the times
#   are those of the first download of each run, and the table adds the
#   median of the later ones ("later ms"). With SIZE_MB=1 and the default
#   this is the first download of a run, beside curl's.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_download
DATA=${VO_BENCH_DIR:-/tmp/vo-transfer-bench}
RUNS=${RUNS:-3}
DOWNLOADS=${DOWNLOADS:-1}
SIZE_MB=${SIZE_MB:-1024}
BASE_BENCH=""
if [ -n "${BASE:-}" ]; then
  BASE_BENCH=$BASE/bin/bench_download
  [ -x "$BASE_BENCH" ] || { echo "no $BASE_BENCH" >&2; exit 1; }
fi

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j4 --target bench_download >/dev/null
fi
. "$ROOT/scripts/env.sh"

mkdir -p "$DATA"
SOURCE=$DATA/source-$SIZE_MB.bin
if [ ! -f "$SOURCE" ]; then
  echo "making $SIZE_MB MiB of data" >&2
  head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$SOURCE.tmp" && mv "$SOURCE.tmp" "$SOURCE"
fi
OUT=$DATA/out
mkdir -p "$OUT"

PORT_FILE=$DATA/port
rm -f "$PORT_FILE"
python3 - "$DATA" "$PORT_FILE" <<'EOF' &
import http.server, os, sys

root, port_file = sys.argv[1], sys.argv[2]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        path = os.path.join(root, os.path.basename(self.path))
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404)
            return
        with f:
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            self.connection.sendfile(f)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as p:
    p.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
EOF
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$OUT" "$PORT_FILE"' EXIT
for _ in $(seq 1 100); do [ -f "$PORT_FILE" ] && break; sleep 0.05; done
URL="http://127.0.0.1:$(cat "$PORT_FILE")/$(basename "$SOURCE")"

# One fetch each way; prints "<ms> <peak kB> <cpu ms>" (ours adds its
# growth in kB). The CPU time is the process's user + system time (bash's
# time, to the millisecond, around /usr/bin/time, whose own is a small
# share).
TIMEFORMAT='cpu %3U %3S'
curl_once() {
  rm -f "$OUT/curl.bin"; sync
  local report
  report=$( { time /usr/bin/time -f "peak %M" curl -s -o "$OUT/curl.bin" -w 'time %{time_total}\n' "$URL"; } 2>&1 )
  awk '/^time/ { t = $2 * 1000 } /^peak/ { p = $2 } /^cpu/ { c = ($2 + $3) * 1000 }
       END { printf "%d %d %d\n", t, p, c }' <<<"$report"
}
# The bench_download given (default ours) into the file given (default
# ours.bin); prints "<ms> <peak kB> <growth kB> <cpu ms> <later ms>", the
# last "-" where the run made one download.
ours_once() {
  local bench=${1:-$BENCH} file=${2:-$OUT/ours.bin}
  rm -f "$file"; sync
  local report
  report=$( { time /usr/bin/time -f "peak %M" "$bench" "$URL" "$file" "$DOWNLOADS"; } 2>&1 )
  awk '/^ms/ { t = $2; e = $4; before = $8; hwm = $10; later = ($11 == "later_ms") ? $12 : "-" }
       /^peak/ { p = $2 } /^cpu/ { c = ($2 + $3) * 1000 }
       END { if (e != 0) { print "download failed" > "/dev/stderr"; exit 1 }
             printf "%d %d %d %d %s\n", t, p, hwm - before, c, later }' <<<"$report"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)
best_curl=""; best_ours=""; best_base=""; peak_curl=0; peak_ours=0; peak_base=0; growth=0
times_curl=""; times_ours=""; times_base=""; cpu_curl=""; cpu_ours=""; cpu_base=""; later_ours=""; later_base=""
for _ in $(seq 1 "$RUNS"); do
  read -r t p c < <(curl_once)
  if [ -z "$best_curl" ] || [ "$t" -lt "$best_curl" ]; then best_curl=$t; fi
  if [ "$p" -gt "$peak_curl" ]; then peak_curl=$p; fi
  times_curl="$times_curl $t"; cpu_curl="$cpu_curl $c"
  if [ -n "$BASE_BENCH" ]; then
    read -r t p g c l < <(ours_once "$BASE_BENCH" "$OUT/base.bin")
    if [ -z "$best_base" ] || [ "$t" -lt "$best_base" ]; then best_base=$t; fi
    if [ "$p" -gt "$peak_base" ]; then peak_base=$p; fi
    times_base="$times_base $t"; cpu_base="$cpu_base $c"
    if [ "$l" != "-" ]; then later_base="$later_base $l"; fi
  fi
  read -r t p g c l < <(ours_once)
  if [ -z "$best_ours" ] || [ "$t" -lt "$best_ours" ]; then best_ours=$t; fi
  if [ "$p" -gt "$peak_ours" ]; then peak_ours=$p; fi
  if [ "$g" -gt "$growth" ]; then growth=$g; fi
  times_ours="$times_ours $t"; cpu_ours="$cpu_ours $c"
  if [ "$l" != "-" ]; then later_ours="$later_ours $l"; fi
done
cmp -s "$SOURCE" "$OUT/ours.bin" || { echo "downloaded file differs" >&2; exit 1; }
if [ -n "$BASE_BENCH" ]; then
  cmp -s "$SOURCE" "$OUT/base.bin" || { echo "base's downloaded file differs" >&2; exit 1; }
  echo "load average at the start: $LOAD_START"
  printf '%-10s %10s %10s %10s %12s %10s\n' "tool" "best ms" "median ms" "median cpu" "peak RSS kB" "later ms"
  printf '%-10s %10d %10d %10d %12d %10s\n' "curl" "$best_curl" "$(echo "$times_curl" | median)" \
    "$(echo "$cpu_curl" | median)" "$peak_curl" "-"
  printf '%-10s %10d %10d %10d %12d %10s\n' "base" "$best_base" "$(echo "$times_base" | median)" \
    "$(echo "$cpu_base" | median)" "$peak_base" "$(echo "$later_base" | median)"
  printf '%-10s %10d %10d %10d %12d %10s\n' "ours" "$best_ours" "$(echo "$times_ours" | median)" \
    "$(echo "$cpu_ours" | median)" "$peak_ours" "$(echo "$later_ours" | median)"
  echo "size $SIZE_MB MiB, runs $RUNS in turns, downloads a run $DOWNLOADS; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "our memory growth during the download: $((growth / 1024)) MiB"
  exit 0
fi

printf '%-10s %10s %12s\n' "tool" "best ms" "peak RSS kB"
printf '%-10s %10d %12d\n' "curl" "$best_curl" "$peak_curl"
printf '%-10s %10d %12d\n' "ours" "$best_ours" "$peak_ours"
echo "size $SIZE_MB MiB, runs $RUNS, downloads a run $DOWNLOADS"
if [ -n "$later_ours" ]; then echo "ours, later downloads of a run: median $(echo "$later_ours" | median) ms"; fi
echo "time ratio ours/curl: $(awk -v a="$best_ours" -v b="$best_curl" 'BEGIN { printf "%.2f", a / b }')"
echo "our memory growth during the download: $((growth / 1024)) MiB"
