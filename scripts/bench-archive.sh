#!/bin/bash
# Extraction speed of libvo7z side by side with the 7-Zip tool, on the same
# machine in one run. Data sets are made once in $VO_BENCH_DIR (default
# /tmp/vo7z-bench):
#   (a) a zip of a few hundred MB of mixed files,
#   (b) a solid 7z of several thousand small files,
#   (c) a tar.gz.
# Each extraction runs RUNS times (default 5), the tool's and ours in turn,
# into a fresh folder on the same file system; the best wall time of each
# counts. Prints the ratio ours / 7z.
#
# Usage: scripts/bench-archive.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_7zextract is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
BENCH=$BUILD/bin/bench_7zextract
DATA=${VO_BENCH_DIR:-/tmp/vo7z-bench}
RUNS=${RUNS:-5}
SEVENZ=$(command -v 7z || command -v 7zz)

if [ ! -x "$BENCH" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j4 --target bench_7zextract >/dev/null
fi

# Text files of pseudo-random words: count, first size, size spread, folder.
make_text_files() {
  awk -v count="$1" -v base="$2" -v spread="$3" -v dir="$4" 'BEGIN {
    srand(7);
    split("the of archive item folder value result thread stream block index path file name data " \
          "return const static class void int bool QString extract open write read seek size error", w, " ");
    for (i = 0; i < count; i++) {
      sub_dir = dir "/d" (i % 40);
      if (i < 40) system("mkdir -p \"" sub_dir "\"");
      f = sub_dir "/f" i ".txt";
      size = base + int(rand() * spread); n = 0; line = "";
      while (n < size) {
        word = w[1 + int(rand() * 30)];
        line = line word (rand() < 0.1 ? "();\n" : " ");
        n += length(word) + 1;
        if (length(line) > 4000) { printf "%s", line > f; line = ""; }
      }
      printf "%s", line > f; close(f);
    }
  }'
}

make_data() {
  mkdir -p "$DATA"
  if [ ! -f "$DATA/a.zip" ]; then
    echo "making (a): zip of mixed files" >&2
    rm -rf "$DATA/mixed"; mkdir -p "$DATA/mixed/bin" "$DATA/mixed/text" "$DATA/mixed/small"
    for i in $(seq 1 40); do head -c 4000000 /dev/urandom > "$DATA/mixed/bin/r$i.bin"; done
    for i in $(seq 1 40); do head -c 1850000 /dev/urandom | base64 -w 76 > "$DATA/mixed/text/t$i.txt"; done
    make_text_files 2000 1000 16000 "$DATA/mixed/small"
    (cd "$DATA/mixed" && "$SEVENZ" a -bd -tzip -mx=5 "$DATA/a.zip" . >/dev/null)
  fi
  if [ ! -f "$DATA/b.7z" ]; then
    echo "making (b): solid 7z of small files" >&2
    rm -rf "$DATA/small"; mkdir -p "$DATA/small"
    make_text_files 6000 2000 14000 "$DATA/small"
    (cd "$DATA/small" && "$SEVENZ" a -bd -t7z -ms=on -mx=5 "$DATA/b.7z" . >/dev/null)
  fi
  if [ ! -f "$DATA/c.tar.gz" ]; then
    echo "making (c): tar.gz" >&2
    tar czf "$DATA/c.tar.gz" -C "$DATA/mixed" .
  fi
}

# Wall time in ms of one command run into a fresh $OUT.
time_ms() {
  rm -rf "$OUT"; mkdir -p "$OUT"; sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# Best times of the tool and of ours, run alternately so that both see the
# same machine load: prints "tool_ms our_ms".
best_pair() {
  local tool=$1 archive=$2 best_tool="" best_our="" ms
  for _ in $(seq 1 "$RUNS"); do
    ms=$(time_ms "$tool" "$archive")
    if [ -z "$best_tool" ] || [ "$ms" -lt "$best_tool" ]; then best_tool=$ms; fi
    ms=$(time_ms ours "$archive")
    if [ -z "$best_our" ] || [ "$ms" -lt "$best_our" ]; then best_our=$ms; fi
  done
  echo "$best_tool $best_our"
}

sevenz_x() { "$SEVENZ" x -bd -y -o"$OUT" "$1"; }
# The tool stops at the tarball inside a tar.gz: extract that as well.
sevenz_x_twice() { "$SEVENZ" x -bd -y -o"$OUT" "$1" && "$SEVENZ" x -bd -y -o"$OUT" "$OUT/c.tar" && rm -f "$OUT/c.tar"; }
sevenz_x_pipe() { "$SEVENZ" x -bd -so "$1" | "$SEVENZ" x -bd -y -si -ttar -o"$OUT"; }
ours() { QT_LOGGING_RULES="default.debug=false" "$BENCH" "$1" "$OUT"; }

make_data
OUT=$DATA/out
REF=$DATA/ref

# Same trees as the tool's, once per data set.
check() {
  rm -rf "$REF"; mkdir -p "$REF"; OUT=$REF "$2" "$1" >/dev/null
  rm -rf "$OUT"; mkdir -p "$OUT"; ours "$1" >/dev/null
  diff -r "$REF" "$OUT" >/dev/null || { echo "trees differ for $1" >&2; exit 1; }
}
check "$DATA/a.zip" sevenz_x
check "$DATA/b.7z" sevenz_x
check "$DATA/c.tar.gz" sevenz_x_twice

printf '%-34s %10s %10s %7s\n' "data set" "7z ms" "ours ms" "ratio"
report() {
  local name=$1 ref=$2 our=$3
  printf '%-34s %10d %10d %7s\n' "$name" "$ref" "$our" "$(awk -v a="$our" -v b="$ref" 'BEGIN { printf "%.2f", a / b }')"
}
read -r a_ref a_our < <(best_pair sevenz_x "$DATA/a.zip")
read -r b_ref b_our < <(best_pair sevenz_x "$DATA/b.7z")
read -r c_ref c_our < <(best_pair sevenz_x_twice "$DATA/c.tar.gz")
read -r c_pipe c_our2 < <(best_pair sevenz_x_pipe "$DATA/c.tar.gz")
[ "$c_our2" -lt "$c_our" ] && c_our=$c_our2
report "(a) zip $(du -m "$DATA/a.zip" | cut -f1) MB" "$a_ref" "$a_our"
report "(b) solid 7z $(find "$DATA/small" -type f | wc -l) files" "$b_ref" "$b_our"
report "(c) tar.gz, 7z x twice" "$c_ref" "$c_our"
report "(c) tar.gz, 7z x -so | 7z x -si" "$c_pipe" "$c_our"
rm -rf "$OUT" "$REF"
