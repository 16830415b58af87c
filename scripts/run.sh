#!/usr/bin/env bash
# Starts the program; on a machine without a display it runs on a virtual one.
set -euo pipefail
program="$1"
shift

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running on a virtual display (Xvfb) instead."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
