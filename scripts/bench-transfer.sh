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
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_download
DATA=${VO_BENCH_DIR:-/tmp/vo-transfer-bench}
RUNS=${RUNS:-3}
SIZE_MB=${SIZE_MB:-1024}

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

# One fetch each way; prints "<ms> <peak kB>" (ours adds its growth in kB).
curl_once() {
  rm -f "$OUT/curl.bin"; sync
  local report
  report=$( { /usr/bin/time -f "peak %M" curl -s -o "$OUT/curl.bin" -w 'time %{time_total}\n' "$URL"; } 2>&1 )
  awk '/^time/ { t = $2 * 1000 } /^peak/ { p = $2 } END { printf "%d %d\n", t, p }' <<<"$report"
}
ours_once() {
  rm -f "$OUT/ours.bin"; sync
  local report
  report=$( { /usr/bin/time -f "peak %M" "$BENCH" "$URL" "$OUT/ours.bin"; } 2>&1 )
  awk '/^ms/ { t = $2; e = $4; before = $8; hwm = $10 } /^peak/ { p = $2 }
       END { if (e != 0) { print "download failed" > "/dev/stderr"; exit 1 }
             printf "%d %d %d\n", t, p, hwm - before }' <<<"$report"
}

best_curl=""; best_ours=""; peak_curl=0; peak_ours=0; growth=0
for _ in $(seq 1 "$RUNS"); do
  read -r t p < <(curl_once)
  if [ -z "$best_curl" ] || [ "$t" -lt "$best_curl" ]; then best_curl=$t; fi
  if [ "$p" -gt "$peak_curl" ]; then peak_curl=$p; fi
  read -r t p g < <(ours_once)
  if [ -z "$best_ours" ] || [ "$t" -lt "$best_ours" ]; then best_ours=$t; fi
  if [ "$p" -gt "$peak_ours" ]; then peak_ours=$p; fi
  if [ "$g" -gt "$growth" ]; then growth=$g; fi
done
cmp -s "$SOURCE" "$OUT/ours.bin" || { echo "downloaded file differs" >&2; exit 1; }

printf '%-10s %10s %12s\n' "tool" "best ms" "peak RSS kB"
printf '%-10s %10d %12d\n' "curl" "$best_curl" "$peak_curl"
printf '%-10s %10d %12d\n' "ours" "$best_ours" "$peak_ours"
echo "size $SIZE_MB MiB, runs $RUNS"
echo "time ratio ours/curl: $(awk -v a="$best_ours" -v b="$best_curl" 'BEGIN { printf "%.2f", a / b }')"
echo "our memory growth during the download: $((growth / 1024)) MiB"
