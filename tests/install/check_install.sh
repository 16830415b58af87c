#!/usr/bin/env bash
# Installs a built tree into a scratch directory and checks the result: every
# file is in place, the desktop entry and the metainfo validate, and the
# installed program starts on a virtual display and shows the disclaimer.
#
#   tests/install/check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

fail() { echo "check_install: FAIL: $*" >&2; exit 1; }

[[ $# -eq 2 ]] || fail "usage: $0 BUILD_DIR SOURCE_DIR"
build=$(realpath "$1")
source=$(realpath "$2")
for tool in cmake desktop-file-validate appstreamcli xvfb-run xwininfo timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root

# 1. Install.
DESTDIR=$root cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

# 2. Every file in its place.
app_id=org.orvelune.Orvelune
desktop=usr/share/applications/$app_id.desktop
metainfo=usr/share/metainfo/$app_id.metainfo.xml
expected=(
  usr/bin/orvelune
  usr/libexec/orvelune/orvelune-window
  usr/libexec/orvelune/orvelune-decode
  "$desktop"
  "$metainfo"
  usr/share/icons/hicolor/scalable/apps/orvelune.svg
  usr/share/icons/hicolor/48x48/apps/orvelune.png
  usr/share/icons/hicolor/128x128/apps/orvelune.png
  usr/share/icons/hicolor/256x256/apps/orvelune.png
  usr/share/doc/orvelune/README.md
)
for file in "${expected[@]}"; do
  [[ -f "$root/$file" ]] || fail "not installed: /$file"
done
for program in usr/bin/orvelune usr/libexec/orvelune/orvelune-window; do
  [[ -x "$root/$program" ]] || fail "/$program is not executable"
done
# The command line runs without the window program's libraries.
"$root/usr/bin/orvelune" --version | grep -qx "orvelune [0-9.]*" || fail "the installed orvelune --version"
# FFmpeg's module is found from the installed program.
ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=528:duration=2 -c:a aac "$tmp/tone.m4a" ||
  fail "ffmpeg cannot make an AAC file"
"$root/usr/bin/orvelune" analyze --format summary-csv "$tmp/tone.m4a" | grep -q ",528," ||
  fail "the installed orvelune does not read AAC"
cmp -s "$source/README.md" "$root/usr/share/doc/orvelune/README.md" ||
  fail "the installed README.md differs from $source/README.md"

# 3. The desktop entry and the metainfo validate.
desktop-file-validate "$root/$desktop" || fail "desktop-file-validate rejects /$desktop"
appstreamcli validate --no-net "$root/$metainfo" || fail "appstreamcli rejects /$metainfo"

# 4. The installed program starts and shows the disclaimer, on a virtual
# display, in a private working directory and home, without a sound server.
title='Disclaimer & Terms of Use'
mkdir -p "$tmp/work" "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
echo 'autospawn = no' >"$tmp/pulse-client.conf"
shown=0
(
  cd "$tmp/work"
  env -u WAYLAND_DISPLAY HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" \
    PULSE_CLIENTCONFIG="$tmp/pulse-client.conf" QT_QPA_PLATFORM=xcb \
    timeout -k 5 90 xvfb-run -a -s '-screen 0 1920x1080x24' bash -c '
      timeout -k 5 60 "$1" >"$3" 2>&1 &
      app=$!
      status=1
      for _ in $(seq 150); do
        if xwininfo -root -tree | grep -qF "\"$2\"" &&
           xwininfo -name "$2" | grep -q "Map State: IsViewable"; then
          status=0
          break
        fi
        kill -0 "$app" 2>/dev/null || break
        sleep 0.2
      done
      kill "$app" 2>/dev/null || true
      wait "$app" 2>/dev/null || true
      exit "$status"
    ' _ "$root/usr/bin/orvelune" "$title" "$tmp/app.log"
) && shown=1
if ((!shown)); then
  echo "--- last lines of the installed program's output:" >&2
  tail -n 30 "$tmp/app.log" >&2 2>/dev/null || true
  fail "the installed program showed no \"$title\" window within 30 s"
fi

echo "check_install: OK: installed files, desktop entry, metainfo and the disclaimer window"
