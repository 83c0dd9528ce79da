#!/bin/bash
# Extraction speed of libvo7z side by side with the 7-Zip tool, on the same
# machine in one run. Data sets are made once in $VO_BENCH_DIR (default
# /tmp/vo7z-bench):
#   (a) a zip of about 100 MB of mixed files,
#   (b) solid 7z archives of 3 000 and of 30 000 small files,
#   (c) a tar.gz,
#   (d) a zip of 300 small and 15 large text files (the large ones (a)'s),
#       extracted over files of the same names and sizes, other content, in
#       folders without write permission, by a user without root's rights
#       (nobody when run as root): every file gets its item copied in, its
#       old content kept in a temporary folder beside meanwhile. 7z cannot
#       write there: its side is `7z x` into the temporary folder, then
#       `cp` over the files, which keeps nothing aside and syncs nothing.
#   (b') the solid 7z of 3 000 files extracted by a script in wexa-host
#       (RNFileManager.extract, its events counted: tests/bench/archive/
#       extract.js), against `7z x`: what a script's extraction costs with
#       the host's start-up and the progress events it gets.
# Each extraction runs RUNS times (default 5), the tool's and ours in turn,
# into a fresh folder on the same file system (synced before the clock
# starts); the median wall time and the median CPU time (user + system, all
# threads) of each count. Prints both with the ratios ours / 7z, and the
# load average at the start and the end. Both sides' trees are checked
# equal first.
#
# Usage: scripts/bench-archive.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); it is configured and built when bench_7zextract is missing.
#   BASE=<build dir>: the bench_7zextract of that build (a build before a
#   change, say) takes the tool's place in every case, in turns with ours,
#   and its wexa-host in (b'); the 7z pipe row is left out. (b') needs
#   wexa-host and libvomod in the build dirs (left out where they are not).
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
  if [ ! -f "$DATA/d.zip" ]; then
    echo "making (d): zip of files to copy into place, and their old content" >&2
    rm -rf "$DATA/place" "$DATA/place-old"; mkdir -p "$DATA/place"
    make_text_files 300 1000 16000 "$DATA/place"
    cp -r "$DATA/mixed/text" "$DATA/place/large"
    cp -r "$DATA/place" "$DATA/place-old"
    find "$DATA/place-old" -type f -exec sh -c 'for f; do tr "A-Za-z" "N-ZA-Mn-za-m" < "$f" > "$f.t" && mv "$f.t" "$f"; done' sh {} +
    (cd "$DATA/place" && "$SEVENZ" a -bd -tzip -mx=1 "$DATA/d.zip" . >/dev/null)
  fi
}

# (d) runs as a user without root's rights, whom a folder's permission bits
# bind.
if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
  PLACE_OWNER=65534:65534
else
  as_user() { "$@"; }
  PLACE_OWNER=$(id -u):$(id -g)
fi

fresh_out() { rm -rf "$OUT"; mkdir -p "$OUT"; }
# (d)'s old files in $OUT, the user's, in folders without write permission;
# an empty temporary folder of the user's.
place_out() {
  rm -rf "$OUT" "$PLACE_TMP"; cp -r "$DATA/place-old" "$OUT"; mkdir -p "$PLACE_TMP"
  chown -R "$PLACE_OWNER" "$OUT" "$PLACE_TMP"; chmod 0700 "$PLACE_TMP"
  find "$OUT" -type d -exec chmod 0555 {} +
}
PREPARE=fresh_out

# Wall and CPU time (user + system of all threads) in ms of one command run
# into $OUT as PREPARE leaves it: prints "wall_ms cpu_ms".
time_ms() {
  "$PREPARE"; sync
  local times
  times=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$times" 'BEGIN { split(t, v, " "); printf "%d %d\n", v[1] * 1000, (v[2] + v[3]) * 1000 }'
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Median wall and CPU times of the tool and of ours (the function named
# third, else ours), run alternately so that both see the same machine
# load: prints "tool_wall tool_cpu our_wall our_cpu".
median_pair() {
  local tool=$1 archive=$2 mine=${3:-ours} tw="" tc="" ow="" oc="" wall cpu
  for _ in $(seq 1 "$RUNS"); do
    read -r wall cpu < <(time_ms "$tool" "$archive")
    tw="$tw $wall"; tc="$tc $cpu"
    read -r wall cpu < <(time_ms "$mine" "$archive")
    ow="$ow $wall"; oc="$oc $cpu"
  done
  echo "$(echo "$tw" | median) $(echo "$tc" | median) $(echo "$ow" | median) $(echo "$oc" | median)"
}

sevenz_x() { "$SEVENZ" x -bd -y -o"$OUT" "$1"; }
# The tool stops at the tarball inside a tar.gz: extract that as well.
sevenz_x_twice() { "$SEVENZ" x -bd -y -o"$OUT" "$1" && "$SEVENZ" x -bd -y -o"$OUT" "$OUT/c.tar" && rm -f "$OUT/c.tar"; }
sevenz_x_pipe() { "$SEVENZ" x -bd -so "$1" | "$SEVENZ" x -bd -y -si -ttar -o"$OUT"; }
ours() { "$BENCH" "$1" "$OUT"; }
HOST=$BUILD/bin/wexa-host
HOST_SCRIPT=$ROOT/tests/bench/archive/extract.js
# A script's extraction in wexa-host; its "items N progress M" line goes to
# $HOST_SAID.
host_x() { "$2" --load vomod --timeout 600 "$HOST_SCRIPT" "$1" "$OUT" > "$HOST_SAID"; }
host_ours() { host_x "$1" "$HOST"; }
host_tool() { "$SEVENZ" x -bd -y -o"$OUT" "$1"; }
# (d): both sides decode into $PLACE_TMP.
place_7z_cp() {
  as_user sh -c '"$1" x -bd -y -o"$2/x" "$3" && cp -r --preserve=timestamps "$2/x/." "$4/"' \
    sh "$SEVENZ" "$PLACE_TMP" "$1" "$OUT"
}
place_ours() { as_user env TMPDIR="$PLACE_TMP" "$BENCH" "$1" "$OUT"; }
TOOL_NAME=7z
TWICE_NAME="7z x twice"
PLACE_TOOL=place_7z_cp
PLACE_TOOL_NAME="7z x + cp"
if [ -n "${BASE:-}" ]; then
  BASE_BENCH=$BASE/bin/bench_7zextract
  [ -x "$BASE_BENCH" ] || { echo "no $BASE_BENCH" >&2; exit 1; }
  TOOL_NAME=base
  TWICE_NAME=base
  sevenz_x() { "$BASE_BENCH" "$1" "$OUT"; }
  sevenz_x_twice() { sevenz_x "$1"; }
  place_base() { as_user env TMPDIR="$PLACE_TMP" "$BASE_BENCH" "$1" "$OUT"; }
  host_tool() { host_x "$1" "$BASE/bin/wexa-host"; }
  PLACE_TOOL=place_base
  PLACE_TOOL_NAME=base
fi

make_data
chmod 0755 "$DATA"
OUT=$DATA/out
REF=$DATA/ref
PLACE_TMP=$DATA/place-tmp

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
# (b'): the host's extraction too, where there is a host on both sides.
HOST_ROW=
if [ -x "$HOST" ] && [ -e "$BUILD/lib/libvomod.so" ] \
  && { [ -z "${BASE:-}" ] || { [ -x "$BASE/bin/wexa-host" ] && [ -e "$BASE/lib/libvomod.so" ]; }; }; then
  HOST_ROW=1
  . "$ROOT/scripts/env.sh"
  HOST_SAID=$DATA/host-said
  rm -rf "$REF"; mkdir -p "$REF"; OUT=$REF sevenz_x "$DATA/b3000.7z" >/dev/null
  for side in host_tool host_ours; do
    rm -rf "$OUT"; mkdir -p "$OUT"; "$side" "$DATA/b3000.7z" >/dev/null
    diff -r "$REF" "$OUT" >/dev/null || { echo "trees differ for $side" >&2; exit 1; }
  done
fi
# (d): every file holds its item's content after either side.
for side in "$PLACE_TOOL" place_ours; do
  place_out; "$side" "$DATA/d.zip" >/dev/null
  diff -r "$DATA/place" "$OUT" >/dev/null || { echo "(d): $side left other content" >&2; exit 1; }
done

# The machine's load at the start and at the end: the figures are only
# comparable at a like load.
echo "medians of $RUNS alternating runs, ms; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %9s %9s %6s %9s %9s %6s\n' "data set" "$TOOL_NAME wall" "ours" "ratio" "$TOOL_NAME cpu" "ours" "ratio"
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
if [ -n "$HOST_ROW" ]; then
  read -r h_tw h_tc h_ow h_oc < <(median_pair host_tool "$DATA/b3000.7z" host_ours)
  report "(b') 3000 files, wexa-host script" "$h_tw" "$h_tc" "$h_ow" "$h_oc"
  echo "  ours: $(cat "$HOST_SAID") (its last run)"
fi
read -r c_tw c_tc c_ow c_oc < <(median_pair sevenz_x_twice "$DATA/c.tar.gz")
report "(c) tar.gz, $TWICE_NAME" "$c_tw" "$c_tc" "$c_ow" "$c_oc"
if [ -z "${BASE:-}" ]; then
  read -r p_tw p_tc p_ow p_oc < <(median_pair sevenz_x_pipe "$DATA/c.tar.gz")
  report "(c) tar.gz, 7z x -so | 7z x -si" "$p_tw" "$p_tc" "$p_ow" "$p_oc"
fi
PREPARE=place_out
read -r d_tw d_tc d_ow d_oc < <(median_pair "$PLACE_TOOL" "$DATA/d.zip" place_ours)
report "(d) into place, $PLACE_TOOL_NAME" "$d_tw" "$d_tc" "$d_ow" "$d_oc"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$OUT" "$REF" "$PLACE_TMP" "${HOST_SAID:-}"
