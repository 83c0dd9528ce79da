#!/bin/sh
# Sets up (packages, sanitizer build) and runs every test.
#   scripts/run-tests.sh [CTEST-OPTION]...
set -eu
case "${1:-}" in
  -h|--help)
    cat <<EOF
usage: scripts/run-tests.sh [CTEST-OPTION]...
Installs the packages the build needs, builds with the sanitizers into
BUILD_DIR (default: build-san) and runs the tests there with ctest; the
options go to ctest (for example -R REGEX, -L LABEL, -E REGEX).
EOF
    exit 0 ;;
esac
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build-san}
"$ROOT/scripts/setup.sh" --sanitize
. "$ROOT/scripts/env.sh"
# Qt, fontconfig and Chromium leak on purpose at exit; leaks are not checked.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" "$@"
