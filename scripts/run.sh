#!/usr/bin/env bash
# Starts the program. A machine without a display gets the demo instead: the
# same program on a virtual display with a virtual microphone, walked through
# start, calibration, band tones and the review.
set -euo pipefail
program="$1"
demo="$2"
demo_output="$3"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

echo "No display found: running the demo on a virtual display (Xvfb) with a virtual microphone instead."
exec bash "$(dirname "$0")/demo.sh" "$demo" "$demo_output"
