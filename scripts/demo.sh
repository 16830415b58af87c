#!/usr/bin/env bash
# Runs the demo on a virtual display; screenshots and texts go to OUTPUT_DIR.
set -euo pipefail
demo="$1"
output="$2"
mkdir -p "$output"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" "$demo" "$output" 2> "$output/stderr.log" || status=$?
[[ $status -eq 0 ]] || { echo "The demo failed; see $output/stderr.log" >&2; exit "$status"; }
# The main window once more, as a common laptop screen shows it.
xvfb-run -a -s "-screen 0 1366x768x24" "$demo" "$output" --main-window main_window_1366x768.png \
  >/dev/null 2>> "$output/stderr.log" || { echo "The laptop-screen demo failed; see $output/stderr.log" >&2; exit 1; }
echo "Screenshots: $output/{disclaimer,setup,main_window,main_window_1366x768,review,band_history,recording_report,playing_file}.png; the program's console: $output/console.log"
