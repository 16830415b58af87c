#!/usr/bin/env bash
# The installed shape of `orvelune analyze`: no display, a JSON line per file
# that a JSON reader takes, numbers that read back as written, a timeline PNG.
#
#   tests/cli/check_analyze.sh PATH/TO/orvelune
set -euo pipefail

fail() { echo "check_analyze: FAIL: $*" >&2; exit 1; }
[[ $# -eq 1 ]] || fail "usage: $0 ORVELUNE"
orvelune=$(realpath "$1")
for tool in sox python3 file parallel; do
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
assert list(tone)[:11] == ["file", "sample_rate", "channels", "duration_s", "frames", "strength",
                           "detections", "bands", "tones", "notes", "tuning"], list(tone)
assert (tone["file"], tone["sample_rate"], tone["channels"], tone["duration_s"]) == ("tone 528.flac", 48000, 2, 6)
bands = {b["band"]: b for b in tone["bands"]}
solar = bands["528 Hz \u2013 Solar Plexus Chakra (3rd)"]
assert abs(solar["peak_hz"] - 528) < 0.05 and solar["prominence_db"] >= 25, solar
assert abs(bands["432 Hz \u2013 Heart Chakra (4th)"]["peak_hz"] - 432) < 0.05
assert solar["verdict"] == "at frequency" and abs(solar["steady_tone_hz"] - 528) < 0.05, solar
assert {b["verdict"] for b in tone["bands"]} <= {"at frequency", "off frequency", "broadband", "spill", "harmonic"}
for b in tone["bands"]:
    # Two sines and nothing else: every other band holds only their spill.
    assert b["verdict"] != "broadband", b
    assert ("spill_from_hz" in b) == (b["verdict"] == "spill"), b
    assert b.get("spill_from_hz") in (None, 432.0, 528.0) or min(abs(b["spill_from_hz"] - f) for f in (432, 528)) < 0.05, b
assert sorted(round(t["freq_hz"], 1) for t in tone["tones"]) == [432.0, 528.0], tone["tones"]
for t in tone["tones"]:
    assert list(t) == ["freq_hz", "seconds", "share", "first_s", "last_s", "prominence_db", "band", "cents"], t
    assert t["share"] > 0.9 and t["band"].startswith(str(round(t["freq_hz"]))) and abs(t["cents"]) < 1, t
# Two tones sounding together repeat at 48 Hz, where nothing sounds: no note.
assert tone["notes"] == [], tone["notes"]
assert tone["tuning"]["concert_pitch"] is None
assert tone["tuning"]["concert_pitch_reason"] == "too few distinct notes: 432.0 and 528.0 Hz", tone["tuning"]
assert sum(b["detections"] for b in tone["bands"]) == len(tone["detections"])
for d in tone["detections"]:
    assert d["time_s"] == d["frame"] * 16384 / 44100, d
assert "Chakra Activation" not in tone["review"] and tone["review"].startswith("\U0001F4DD Narrative Summary:")
assert missing == {"file": "missing.wav", "error": "No such file or directory"}, missing
assert quiet["detections"] == [] and quiet["bands"] == [] and quiet["tuning"]["concert_pitch"] is None
assert quiet["tones"] == [] and quiet["notes"] == []
PY

# The text report is a summary that fits a screen; --detections lists them.
sox -q -n -r 44100 -c 1 -b 16 music.wav synth 180 sine 220 sine 277.18 sine 329.63 sine 440 sine 554.37 \
  sine 659.26 sine 880 remix - gain -3
"$orvelune" analyze music.wav >summary.txt
lines=$(wc -l <summary.txt)
(( lines < 60 )) || fail "the text report of 3 minutes of sound has $lines lines"
grep -q "^  Steady tones:$" summary.txt || fail "no steady tones in: $(cat summary.txt)"
grep -q "^  Detections: [1-9][0-9]* (listed with --detections)$" summary.txt || fail "$(tail -n 3 summary.txt)"
"$orvelune" analyze --detections music.wav >listed.txt
count=$(sed -n 's/^  Detections: \([0-9]*\)$/\1/p' listed.txt)
[[ -n $count && $(wc -l <listed.txt) -eq $((lines + count)) ]] || fail "--detections lists $count detections wrongly"

file pictures/"tone 528.flac.png" | grep -q "PNG image data, 1400 x 640" || fail "no timeline picture: $(ls pictures)"
[[ -f pictures/quiet.wav.png && ! -e pictures/missing.wav.png ]] || fail "pictures: $(ls pictures)"

# The detections reach standard output from their temporary file in order with
# the text written around them: the same bytes through a pipe, into a file and
# appended to one.
sox -q -n -r 44100 -c 1 -b 16 two.wav synth 4 sine 528 sine 741 gain -6
for format in csv json; do
  "$orvelune" analyze --format $format two.wav "tone 528.flac" | cat >"piped.$format"
  "$orvelune" analyze --format $format two.wav "tone 528.flac" >"written.$format"
  printf 'kept\n' >"appended.$format"
  "$orvelune" analyze --format $format two.wav "tone 528.flac" >>"appended.$format"
  cmp -s "piped.$format" "written.$format" || fail "$format written to a file differs from $format through a pipe"
  cmp -s <(printf 'kept\n'; cat "piped.$format") "appended.$format" || fail "$format appended to a file differs"
done
python3 - piped.csv piped.json <<'PY' || fail "the detections are not in order with the text around them"
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8")))
assert rows[0] == ["file", "frame", "time_s", "freq_hz", "magnitude", "band", "verdict"], rows[0]
assert {row[6] for row in rows[1:]} <= {"at frequency", "off frequency", "broadband", "spill", "harmonic"}
assert {row[6] for row in rows[1:] if row[5].startswith("528 Hz")} == {"at frequency"}
files = [row[0] for row in rows[1:]]
assert files.count("two.wav") > 10 and files.count("tone 528.flac") > 10, set(files)
assert files == sorted(files, key=lambda f: f != "two.wav"), "rows of the two files are mixed"
objects = [json.loads(line) for line in open(sys.argv[2], encoding="utf-8")]
assert [o["file"] for o in objects] == ["two.wav", "tone 528.flac"]
assert [len(o["detections"]) for o in objects] == [files.count("two.wav"), files.count("tone 528.flac")]
PY

"$orvelune" --version | grep -qx "orvelune [0-9.]*" || fail "--version"
"$orvelune" --help | grep -q "orvelune analyze" || fail "--help"
status=0
"$orvelune" analyze --format yaml x.wav 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "bad usage gave $status, not 2"

# "-" is standard input: a WAV through a pipe, whose header knows no length,
# reads as the same file named on the command line.
sox -q two.wav -t wav - | "$orvelune" analyze --format json - >piped-in.json 2>/dev/null
"$orvelune" analyze --format json two.wav >named.json
python3 - piped-in.json named.json <<'PY' || fail "standard input is not read as the same file"
import json, sys
piped, named = (json.loads(open(name, encoding="utf-8").read()) for name in sys.argv[1:])
assert piped["file"] == "-" and named["file"] == "two.wav", (piped["file"], named["file"])
piped["file"] = named["file"]
assert piped == named, {k: (piped[k], named[k]) for k in named if piped.get(k) != named[k]}
PY

# Formats read with seeks come through a pipe as from a file; a pipe cut
# short is analyzed as far as it goes and said to be so.
sox -q two.wav two.flac
sox -q two.wav two.ogg
for format in flac ogg; do
  status=0
  cat "two.$format" | "$orvelune" analyze --format summary-csv - >"piped.$format.csv" 2>err.txt || status=$?
  [[ $status -eq 0 && ! -s err.txt ]] || fail "$format through a pipe: status $status, $(cat err.txt)"
  grep -q ',528,.*Solar Plexus' "piped.$format.csv" || fail "$format through a pipe: $(cat "piped.$format.csv")"
done
sox -q -n -r 44100 -c 1 -b 16 long.wav synth 60 sine 528 gain -6
status=0
head -c 1000000 long.wav | "$orvelune" analyze --format json - >cut.json 2>err.txt || status=$?
[[ $status -eq 1 ]] || fail "a pipe cut short gave status $status, not 1"
grep -qx "orvelune: -: truncated: 0:11.34 of 1:00.00 could be read" err.txt || fail "cut pipe: $(cat err.txt)"
python3 - cut.json <<'PY' || fail "the cut pipe's report: $(cat cut.json)"
import json, sys
report = json.loads(open(sys.argv[1], encoding="utf-8").read())
assert report["warning"] == "truncated: 0:11.34 of 1:00.00 could be read", report["warning"]
assert abs(report["duration_s"] - (1000000 - 44) / 2 / 44100) < 1e-9, report["duration_s"]
PY

# A library shared out by GNU parallel, as over ssh to many machines: the
# names go to the workers in blocks and their JSON lines simply concatenate.
# Two workers on this machine stand in for two hosts, then its cores alone.
mkdir -p library/sub
for i in 1 2 3 4 5 6 7; do sox -q -n -r 44100 -c 1 -b 16 "library/sub/part $i.wav" synth 1 sine $((300 + 50 * i)); done
find library -name '*.wav' | sort >names.txt
"$orvelune" analyze --format json --files-from names.txt >direct.jsonl
parallel --will-cite --pipe -N 2 -S 2/: "'$orvelune' analyze -q --format json --files-from -" <names.txt >workers.jsonl ||
  fail "parallel over two workers failed"
parallel --will-cite --pipe -N 3 -j 2 "'$orvelune' analyze -q --format json --files-from -" <names.txt >cores.jsonl ||
  fail "parallel over the cores failed"
python3 - direct.jsonl workers.jsonl cores.jsonl <<'PY' || fail "shared-out reports differ from the direct run"
import json, sys
direct, *shared = ([json.loads(line) for line in open(name, encoding="utf-8")] for name in sys.argv[1:])
assert len(direct) == 7, len(direct)
by_file = {report["file"]: report for report in direct}
for reports in shared:
    assert sorted(r["file"] for r in reports) == sorted(by_file), [r["file"] for r in reports]
    for report in reports:
        assert report == by_file[report["file"]], report["file"]
PY

# Help for the command itself; errors name the option they come from.
"$orvelune" analyze --help >help.txt || fail "analyze --help gave status $?"
grep -q "^  --strength N" help.txt || fail "analyze --help: $(head -n 3 help.txt)"
status=0
"$orvelune" analyze --baseline nosuch.wav two.wav >out.txt 2>err.txt || status=$?
[[ $status -eq 1 ]] && grep -qx "orvelune: --baseline nosuch.wav: No such file or directory" err.txt ||
  fail "a missing baseline: status $status, $(cat err.txt)"
status=0
"$orvelune" analyze --timeline two.wav two.flac >out.txt 2>err.txt || status=$?
[[ $status -eq 1 ]] && grep -qx "orvelune: --timeline two.wav: Not a directory" err.txt ||
  fail "--timeline at a file: status $status, $(cat err.txt)"

# A typo is not taken for the window, and no display is said in one line.
for words in "--verison" "song.wav" "analyze --strength 21 x.wav"; do
  status=0
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelune" $words >out.txt 2>err.txt || status=$?
  [[ $status -eq 2 && ! -s out.txt ]] || fail "'orvelune $words' gave $status, not 2: $(cat out.txt err.txt)"
done
grep -q "strength takes 1 to 20" err.txt || fail "--strength 21: $(cat err.txt)"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$orvelune" >out.txt 2>err.txt || status=$?
[[ $status -eq 1 && $(wc -l <err.txt) -eq 1 ]] || fail "without a display: status $status, $(cat err.txt)"
grep -q "orvelune analyze" err.txt || fail "without a display it does not point to orvelune analyze: $(cat err.txt)"
echo "check_analyze: OK"
