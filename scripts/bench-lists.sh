#!/bin/bash
# The list views under load, offscreen, in one run:
#   courseware list: ENTRIES (default 300) rows, each its own generated
#   3-page PDF, scrolled top to bottom a screenful at a time: the longest
#   GUI-thread stall, resident memory after the first screenful, while
#   scrolling and at the end (goal: no stall above 50 ms, memory flat after
#   the first screenful);
#   user list: USERS (default 10000) users added in batches of 50, then
#   SEARCHES (default 1000) changing texts, each text's results in sight
#   before the next, beside a plain QListView over a QSortFilterProxyModel
#   given the same users and texts; ROUNDS rounds (default 5), the sides in
#   turns: medians of the wall and CPU time of the fill and of the search,
#   the longest GUI-thread stall of each (goal: 16 ms or less) and the
#   search latency, and a check in every round that both sides showed, for
#   every text, as many users as hold it, and for the last text exactly
#   those;
#   page strip: time from giving the shown strip a 40-page PDF to the first
#   paint that shows a thumbnail, beside a plain QListWidget with poppler-qt5
#   rendering the thumbnail on a worker thread; ROUNDS runs (default 5) in
#   turns, medians.
# The PDFs are made once in $VO_BENCH_DIR (default build dir/bench-lists).
#
# Usage: scripts/bench-lists.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_lists is missing.
. "$(dirname "$0")/help.sh"
set -euo pipefail
# The libraries' debug lines are off, as in wexa-host without --debug.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-"*.debug=false"}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_lists
DATA=${VO_BENCH_DIR:-$BUILD/bench-lists}

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_lists >/dev/null
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$BENCH" cware "$DATA" "${ENTRIES:-300}"
"$BENCH" cware-plain "$DATA" "${ENTRIES:-300}"
echo
"$BENCH" users "${USERS:-10000}" "${SEARCHES:-1000}" "${ROUNDS:-5}"
echo
"$BENCH" pages "$DATA" "${ROUNDS:-5}"
