#!/bin/sh
# Installs the Debian packages the build and the tests need (idempotent),
# then configures and builds into BUILD_DIR (default: build).
# Usage: scripts/setup.sh [--sanitize] [--no-build] [--examples]
# --examples builds only what the examples run: the host, the module
# libraries, the archive library, the updater and the update feed server.
. "$(dirname "$0")/help.sh"
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SANITIZE=OFF
DO_BUILD=1
TARGETS=""
for a in "$@"; do
  case "$a" in
    --sanitize) SANITIZE=ON ;;
    --no-build) DO_BUILD=0 ;;
    --examples) TARGETS="wexa-host vogui vomod vo7z pvupdate pvupdate-feed" ;;
  esac
done

PKGS=$(grep -v '^#' "$ROOT/scripts/packages.txt" | tr '\n' ' ')
MISSING=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || MISSING="$MISSING $p"
done
if [ -n "$MISSING" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  echo "installing:$MISSING"
  $SUDO apt-get update -o DPkg::Lock::Timeout=600 >/dev/null || true
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
      -o DPkg::Lock::Timeout=600 $MISSING
fi

[ "$DO_BUILD" = 1 ] || exit 0

export CCACHE_BASEDIR="$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Precompiled headers are only cacheable with these relaxations; without the
# build folder in the hash, clones in other folders share the cache (CI).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# A configured build folder reconfigures itself when a CMake file changes.
if ! grep -qs "^VO_SANITIZE:BOOL=$SANITIZE\$" "$BUILD_DIR/CMakeCache.txt" \
   || [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DVO_SANITIZE=$SANITIZE >/dev/null
fi
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${TARGETS:+--target $TARGETS}
