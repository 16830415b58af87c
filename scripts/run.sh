#!/usr/bin/env bash
# Starts the program. On a machine without a display it runs on a virtual
# display with a virtual microphone that hears a loop of band tones.
set -euo pipefail
program="$1"
screenshot_tool="${2:-}"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

echo "No display found: running on a virtual display (Xvfb) with a virtual microphone instead."
room="$(mktemp -d /tmp/orvelune-room-XXXXXX)"
daemon_pid=""
cleanup() {
  [[ -n "$daemon_pid" ]] && kill "$daemon_pid" 2>/dev/null || true
  pkill -f "pacat.*$room" 2>/dev/null || true
  rm -rf "$room"
}
trap cleanup EXIT

cat >"$room/room.pa" <<PA
load-module module-native-protocol-unix socket=$room/native auth-anonymous=1
load-module module-null-sink sink_name=orvelune_room rate=44100 channels=1
set-default-sink orvelune_room
set-default-source orvelune_room.monitor
PA
export XDG_RUNTIME_DIR="$room" PULSE_RUNTIME_PATH="$room" PULSE_SERVER="unix:$room/native"
pulseaudio -n -F "$room/room.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --disable-shm=yes --log-target="file:$room/daemon.log" &
daemon_pid=$!
for _ in $(seq 100); do [[ -S "$room/native" ]] && break; sleep 0.05; done

# Four band tones at a room-microphone level, 4 s each, over and over.
sox -n -r 44100 -b 16 -c 1 -e signed-integer -t raw "$room/tones.raw" \
  synth 4 sine 432 : synth 4 sine 528 : synth 4 sine 741 : synth 4 sine 963 vol 0.006
( while true; do
    pacat --playback --raw --format=s16le --rate=44100 --channels=1 --device=orvelune_room "$room/tones.raw" || exit 0
  done ) &

echo "The window runs on the virtual display; press Ctrl-C to end."
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
  ${screenshot_tool:+(sleep 5 && \"$screenshot_tool\" build/run-screenshot.png 2>/dev/null && echo 'Screenshot of the virtual display: build/run-screenshot.png') &}
  exec \"$program\""
