#!/bin/bash
# Extraction speed of libvo7z side by side with the 7-Zip tool, on the same
# machine in one run. Data sets are made once in $VO_BENCH_DIR (default
# /tmp/vo7z-bench):
#   (a) a zip of about 100 MB of mixed files,
#   (b) solid 7z archives of 3 000 and of 30 000 small files,
#   (c) a tar.gz.
# Each extraction runs RUNS times (default 5), the tool's and ours in turn,
# into a fresh folder on the same file system; the median wall time and the
# median CPU time (user + system, all threads) of each count. Prints both
# with the ratios ours / 7z, and the load average at the start and the end.
#
# Usage: scripts/bench-archive.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_7zextract is missing.
. "$(dirname "$0")/help.sh"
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
    for i in $(seq 1 15); do head -c 4000000 /dev/urandom > "$DATA/mixed/bin/r$i.bin"; done
    for i in $(seq 1 15); do head -c 1850000 /dev/urandom | base64 -w 76 > "$DATA/mixed/text/t$i.txt"; done
    make_text_files 2000 1000 16000 "$DATA/mixed/small"
    (cd "$DATA/mixed" && "$SEVENZ" a -bd -tzip -mx=5 "$DATA/a.zip" . >/dev/null)
  fi
  for count in 3000 30000; do
    if [ ! -f "$DATA/b$count.7z" ]; then
      echo "making (b): solid 7z of $count small files" >&2
      rm -rf "$DATA/small$count"; mkdir -p "$DATA/small$count"
      make_text_files "$count" 200 4000 "$DATA/small$count"
      (cd "$DATA/small$count" && "$SEVENZ" a -bd -t7z -ms=on -mx=5 "$DATA/b$count.7z" . >/dev/null)
    fi
  done
  if [ ! -f "$DATA/c.tar.gz" ]; then
    echo "making (c): tar.gz" >&2
    tar czf "$DATA/c.tar.gz" -C "$DATA/mixed" .
  fi
}

# Wall and CPU time (user + system of all threads) in ms of one command run
# into a fresh $OUT: prints "wall_ms cpu_ms".
time_ms() {
  rm -rf "$OUT"; mkdir -p "$OUT"; sync
  local times
  times=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$times" 'BEGIN { split(t, v, " "); printf "%d %d\n", v[1] * 1000, (v[2] + v[3]) * 1000 }'
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Median wall and CPU times of the tool and of ours, run alternately so
# that both see the same machine load: prints
# "tool_wall tool_cpu our_wall our_cpu".
median_pair() {
  local tool=$1 archive=$2 tw="" tc="" ow="" oc="" wall cpu
  for _ in $(seq 1 "$RUNS"); do
    read -r wall cpu < <(time_ms "$tool" "$archive")
    tw="$tw $wall"; tc="$tc $cpu"
    read -r wall cpu < <(time_ms ours "$archive")
    ow="$ow $wall"; oc="$oc $cpu"
  done
  echo "$(echo "$tw" | median) $(echo "$tc" | median) $(echo "$ow" | median) $(echo "$oc" | median)"
}

sevenz_x() { "$SEVENZ" x -bd -y -o"$OUT" "$1"; }
# The tool stops at the tarball inside a tar.gz: extract that as well.
sevenz_x_twice() { "$SEVENZ" x -bd -y -o"$OUT" "$1" && "$SEVENZ" x -bd -y -o"$OUT" "$OUT/c.tar" && rm -f "$OUT/c.tar"; }
sevenz_x_pipe() { "$SEVENZ" x -bd -so "$1" | "$SEVENZ" x -bd -y -si -ttar -o"$OUT"; }
ours() { "$BENCH" "$1" "$OUT"; }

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
check "$DATA/b3000.7z" sevenz_x
check "$DATA/b30000.7z" sevenz_x
check "$DATA/c.tar.gz" sevenz_x_twice

# The machine's load at the start and at the end: the figures are only
# comparable at a like load.
echo "medians of $RUNS alternating runs, ms; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %9s %9s %6s %9s %9s %6s\n' "data set" "7z wall" "ours" "ratio" "7z cpu" "ours" "ratio"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
report() {
  local name=$1 tw=$2 tc=$3 ow=$4 oc=$5
  printf '%-34s %9d %9d %6s %9d %9d %6s\n' "$name" "$tw" "$ow" "$(ratio "$ow" "$tw")" "$tc" "$oc" "$(ratio "$oc" "$tc")"
}
read -r a_tw a_tc a_ow a_oc < <(median_pair sevenz_x "$DATA/a.zip")
report "(a) zip $(du -m "$DATA/a.zip" | cut -f1) MB" "$a_tw" "$a_tc" "$a_ow" "$a_oc"
for count in 3000 30000; do
  read -r b_tw b_tc b_ow b_oc < <(median_pair sevenz_x "$DATA/b$count.7z")
  report "(b) solid 7z $count files" "$b_tw" "$b_tc" "$b_ow" "$b_oc"
done
read -r c_tw c_tc c_ow c_oc < <(median_pair sevenz_x_twice "$DATA/c.tar.gz")
report "(c) tar.gz, 7z x twice" "$c_tw" "$c_tc" "$c_ow" "$c_oc"
read -r p_tw p_tc p_ow p_oc < <(median_pair sevenz_x_pipe "$DATA/c.tar.gz")
report "(c) tar.gz, 7z x -so | 7z x -si" "$p_tw" "$p_tc" "$p_ow" "$p_oc"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$OUT" "$REF"
