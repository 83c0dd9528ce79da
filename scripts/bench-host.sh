# Sourced by the benches that run scripts in wexa-host beside Node.js:
#   bench_host BUILD TARGET...
# refuses a sanitizer build (its figures say nothing of speed) and a machine
# without node, and builds the targets (wexa-host and the module libraries
# the bench loads) in BUILD, a Release build configured there if need be,
# when wexa-host or a library is missing. ROOT is the project's root.
# Usage: . scripts/bench-host.sh; bench_host BUILD TARGET...
# Run rather than sourced, it answers -h and --help.
case "$0" in *bench-host.sh) . "$(dirname "$0")/help.sh" ;; esac
bench_host() {
  local build=$1 missing=0 target
  shift
  if grep -qs '^VO_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "$build is a sanitizer build: its figures say nothing of speed" >&2
    exit 2
  fi
  command -v node >/dev/null || { echo "node is not installed (package nodejs)" >&2; exit 2; }
  for target in "$@"; do
    case $target in
      wexa-host) [ -x "$build/bin/wexa-host" ] || missing=1 ;;
      *) [ -e "$build/lib/lib$target.so" ] || missing=1 ;;
    esac
  done
  [ "$missing" = 0 ] && return 0
  [ -f "$build/build.ninja" ] || cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_SANITIZE=OFF \
    -DVO_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j3 --target "$@" >/dev/null
}
