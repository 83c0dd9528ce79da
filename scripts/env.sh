# Sourced by the run scripts: a headless environment for Qt.
# Usage: . scripts/env.sh
# Run rather than sourced, it answers -h and --help.
case "$0" in *env.sh) . "$(dirname "$0")/help.sh" ;; esac
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_QUICK_BACKEND=software
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/vo-runtime.XXXXXX)
  chmod 0700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
fi
