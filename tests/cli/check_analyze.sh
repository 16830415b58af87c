#!/usr/bin/env bash
# The installed shape of `orvelune analyze`: no display, a JSON line per file
# that a JSON reader takes, numbers that read back as written, a timeline PNG.
#
#   tests/cli/check_analyze.sh PATH/TO/orvelune
set -euo pipefail

fail() { echo "check_analyze: FAIL: $*" >&2; exit 1; }
[[ $# -eq 1 ]] || fail "usage: $0 ORVELUNE"
orvelune=$(realpath "$1")
for tool in sox python3 file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
sox -q -n -r 48000 -c 2 -b 16 "tone 528.flac" synth 6 sine 528 sine 432 gain -12
sox -q -n -r 44100 -c 1 -b 16 quiet.wav synth 3 whitenoise gain -70

status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelune" analyze --format json --review \
  --timeline pictures "tone 528.flac" missing.wav quiet.wav >out.jsonl 2>err.txt || status=$?
[[ $status -eq 1 ]] || fail "exit status $status with one missing file, not 1"
[[ $(wc -l <err.txt) -eq 1 ]] || fail "standard error holds more than the missing file's line: $(cat err.txt)"
grep -qx "orvelune: missing.wav: No such file or directory" err.txt || fail "error line: $(cat err.txt)"

python3 - out.jsonl <<'PY' || fail "the JSON lines are not what they should be"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 3, lines
tone, missing, quiet = (json.loads(line) for line in lines)
assert list(tone)[:9] == ["file", "sample_rate", "channels", "duration_s", "frames", "strength",
                          "detections", "bands", "tuning"], list(tone)
assert (tone["file"], tone["sample_rate"], tone["channels"], tone["duration_s"]) == ("tone 528.flac", 48000, 2, 6)
bands = {b["band"]: b for b in tone["bands"]}
solar = bands["528 Hz \u2013 Solar Plexus Chakra (3rd)"]
assert abs(solar["peak_hz"] - 528) < 0.05 and solar["prominence_db"] >= 25, solar
assert abs(bands["432 Hz \u2013 Heart Chakra (4th)"]["peak_hz"] - 432) < 0.05
assert sum(b["detections"] for b in tone["bands"]) == len(tone["detections"])
for d in tone["detections"]:
    assert d["time_s"] == d["frame"] * 16384 / 44100, d
assert "Chakra Activation" not in tone["review"] and tone["review"].startswith("\U0001F4DD Narrative Summary:")
assert missing == {"file": "missing.wav", "error": "No such file or directory"}, missing
assert quiet["detections"] == [] and quiet["bands"] == [] and quiet["tuning"]["concert_pitch"] is None
PY

file pictures/"tone 528.flac.png" | grep -q "PNG image data, 1400 x 640" || fail "no timeline picture: $(ls pictures)"
[[ -f pictures/quiet.wav.png && ! -e pictures/missing.wav.png ]] || fail "pictures: $(ls pictures)"

"$orvelune" --version | grep -qx "orvelune [0-9.]*" || fail "--version"
"$orvelune" --help | grep -q "orvelune analyze" || fail "--help"
status=0
"$orvelune" analyze --format yaml x.wav 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "bad usage gave $status, not 2"
echo "check_analyze: OK"
