#!/bin/bash
# The board beside plain Qt doing the same work, offscreen at 1920x1080:
# a pencil stroke of 5050 points, split into a new stroke at every 1000 (the
# real board with the pencil tool against a plain QGraphicsView with the
# board's settings fed the same pointer events, both repainting on a 50 ms
# tick; the slowest move of every stretch between the splits and at each
# split, paints included, and the paints of each), peers' messages on a
# shown board against a plain scene built from the same records, both
# painting alike (after every message, after every 50, and one message a
# millisecond painted every 50; rate, CPU and paint events of each side;
# heap per item), a 500-stroke page
# snapshot with its record checks and first paint, and a full grab of 1000
# strokes; then undo and redo of a clear beside a plain Qt undo stack.
# Medians of ROUNDS runs (default 5), both sides in turns, CPU time beside
# wall time; each run checks both sides hold the same strokes (and pictures).
# Then the screen capture's pointer sweep through its board beside a full
# repaint, on a private 1920x1080 X server (medians of ROUNDS, default 5).
#
# Usage: scripts/bench-whiteboard.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_whiteboard is missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail
# The libraries' debug lines are off, as in wexa-host without --debug.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-"*.debug=false"}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_whiteboard
UNDO=$BUILD/bin/bench_wbundo
SHOT=$BUILD/bin/bench_screenshot

if [ ! -x "$BENCH" ] || [ ! -x "$UNDO" ] || [ ! -x "$SHOT" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_whiteboard bench_wbundo bench_screenshot >/dev/null
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$BENCH"
QT_QPA_PLATFORM=offscreen "$UNDO"
# The capture overlay needs a real window system: a private X server.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" "$SHOT"
