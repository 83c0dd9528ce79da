#!/bin/sh
# Every script under scripts/ answers -h and --help with its usage (a line
# beginning "usage:") and exit status 0, and does nothing else: each runs in
# an empty working folder, with BUILD_DIR inside it and the tools that
# install, configure and build replaced by stand-ins that note their call;
# afterwards no tool was called, the working folder is still empty and the
# source folder holds the same entries as before.
# Usage: tests/build/scripts_help.sh SOURCE_DIR
set -eu
ROOT=$(cd "$1" && pwd)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vo-scripts-help.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
mkdir "$TMP/tools" "$TMP/work"
for tool in cmake ninja make apt-get apt sudo dpkg ccache node wexa-host; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\nexit 1\n' "$tool" "$TMP" > "$TMP/tools/$tool"
  chmod +x "$TMP/tools/$tool"
done
ls -A "$ROOT" > "$TMP/root.before"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
count=0
for script in "$ROOT"/scripts/*; do
  name=${script#"$ROOT"/}
  case "$script" in
    *.py) run=python3 ;;
    *.sh) run=sh; head -1 "$script" | grep -q bash && run=bash ;;
    *) head -1 "$script" | grep -q '^#!' || continue; run=sh ;;
  esac
  count=$((count + 1))
  for option in --help -h; do
    status=0
    (cd "$TMP/work" && BUILD_DIR="$TMP/work/build" PATH="$TMP/tools:$PATH" \
      "$run" "$script" "$option" > "$TMP/out" 2>&1) || status=$?
    [ "$status" = 0 ] || fail "$name $option: exit status $status"
    grep -qi '^usage:' "$TMP/out" || fail "$name $option: no usage line in: $(head -3 "$TMP/out")"
    if [ -s "$TMP/calls" ]; then
      fail "$name $option: ran $(cat "$TMP/calls")"
      rm -f "$TMP/calls"
    fi
    if [ -n "$(ls -A "$TMP/work")" ]; then
      fail "$name $option: made $(ls -A "$TMP/work")"
      rm -rf "$TMP/work" && mkdir "$TMP/work"
    fi
  done
done
ls -A "$ROOT" > "$TMP/root.after"
cmp -s "$TMP/root.before" "$TMP/root.after" || fail "the source folder changed: $(diff "$TMP/root.before" "$TMP/root.after" | grep '^[<>]')"
[ "$count" -gt 0 ] || fail "no scripts found under $ROOT/scripts"
[ "$failed" = 0 ] && echo "$count scripts answer -h and --help"
exit "$failed"
