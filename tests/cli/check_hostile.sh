#!/usr/bin/env bash
# `orvelune analyze` against what could turn it on its user: names that
# would drive the terminal, outputs that fail, absurd thread counts, and
# signals that stop it mid-way.
#
#   tests/cli/check_hostile.sh PATH/TO/orvelune [PATH/TO/libdecoder_faults.so]
set -euo pipefail

fail() { echo "check_hostile: FAIL: $*" >&2; exit 1; }
[[ $# -ge 1 && $# -le 2 ]] || fail "usage: $0 ORVELUNE [DECODER_FAULTS]"
orvelune=$(realpath "$1")
faults=${2:+$(realpath "$2")}
for tool in sox python3 script file ffmpeg pgrep; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# Names with ESC, OSC 52, BEL, CR and a newline, shown on a terminal: no raw
# control byte reaches it, and no name forges a line of its own.
sox -q -n -r 44100 -c 1 -b 16 tone.wav synth 2 sine 528 gain -12
mkdir names
names=($'clear\e[2J.wav' $'clip\e]52;c;aGk=\a.wav' $'bell\a.wav' $'cr\r.wav' $'x.wav\norvelune: forged.wav: Permission denied')
for name in "${names[@]}"; do cp tone.wav "names/$name"; done
for format in text summary; do
  printf '#!/bin/sh\nexec "%s" analyze --format %s names/* "$(printf "names/gone\\033[2J.wav")"\n' \
    "$orvelune" "$format" >run.sh
  # -onlcr: the terminal's own line ends stay as the program wrote them.
  script -qec "stty -onlcr; sh run.sh" shown.txt >/dev/null || true
  python3 - shown.txt <<'PY' || fail "$format on a terminal: raw control bytes: $(cat -v shown.txt)"
import sys
shown = open(sys.argv[1], "rb").read()
body = shown.split(b"\n", 1)[1] if shown.startswith(b"Script started") else shown
raw = [b for b in body if (b < 0x20 and b != 0x0A) or b == 0x7F]
assert not raw, raw
assert b"orvelune: forged.wav" not in body.replace(b"\\norvelune: forged.wav", b"")
assert b"gone\\e[2J.wav: No such file or directory" in body, body
assert b"x.wav\\norvelune: forged.wav: Permission denied" in body, body
PY
done

# A failing standard output is said once, with its own status, at once.
status=0
"$orvelune" analyze tone.wav >/dev/full 2>err.txt || status=$?
[[ $status -eq 3 ]] || fail "> /dev/full gave status $status, not 3"
[[ $(cat err.txt) == "orvelune: standard output: No space left on device" ]] || fail "> /dev/full: $(cat err.txt)"
status=0
"$orvelune" analyze tone.wav >&- 2>err.txt || status=$?
[[ $status -eq 3 && $(cat err.txt) == "orvelune: standard output: Bad file descriptor" ]] ||
  fail "a closed standard output: status $status, $(cat err.txt)"

# An absurd thread count is capped: it neither overflows nor tries them all.
/usr/bin/time -f '%M' -o peak.txt "$orvelune" analyze -q -j 2147483647 --format summary tone.wav tone.wav \
  >out.txt 2>err.txt || fail "-j 2147483647: $(cat err.txt)"
grep -q "^orvelune: -j 2147483647 is more than this machine can use; using [0-9]*$" err.txt || fail "$(cat err.txt)"
(( $(tail -n 1 peak.txt) < 200000 )) || fail "-j 2147483647 took $(tail -n 1 peak.txt) kB"

# Stopped by SIGINT or SIGTERM at any moment: the pictures written are whole,
# no temporary file is left, and the status tells the signal.
for i in $(seq 1 30); do sox -q -n -r 44100 -c 1 -b 16 "s$i.wav" synth 2 sine $((300 + 10 * i)) gain -12; done
for run in $(seq 1 12); do
  rm -rf pics
  signal=$([[ $((run % 2)) -eq 0 ]] && echo INT || echo TERM)
  "$orvelune" analyze -q --format summary -j 2 --timeline pics s*.wav >/dev/null 2>&1 &
  pid=$!
  sleep "0.$((RANDOM % 9 + 1))"
  kill -s "$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  case "$status" in
    0 | 130 | 143) ;;
    *) fail "run $run stopped by SIG$signal gave status $status" ;;
  esac
  [[ -z $(find pics -name '.orvelune-*' -o -name '*.png.*' 2>/dev/null) ]] || fail "run $run left $(ls -a pics)"
  for picture in pics/*.png; do
    [[ -e $picture ]] || continue
    file "$picture" | grep -q "PNG image data, 1400 x 640" || fail "run $run left a broken $picture"
  done
done
# A decoder that hangs holds nothing up: SIGTERM ends the run at once, and
# no decoding process outlives it.
if [[ -n "$faults" ]]; then
  mkdir hung
  for name in a hang b; do
    ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=528:duration=2 -c:a aac "hung/$name.m4a"
  done
  LD_PRELOAD=$faults "$orvelune" analyze -q --format summary -j 1 hung >out.txt 2>err.txt &
  pid=$!
  # The decoding processes are the decoding server's children; the hang
  # comes half a second into the third file.
  sleep 2
  server=$(pgrep -P "$pid" -f "orvelune-decode --serve") || fail "no decoding server ran"
  decodings=$(pgrep -P "$server") || fail "the hanging decoder never ran"
  started=$(date +%s%N)
  kill -s TERM "$pid"
  status=0
  wait "$pid" || status=$?
  took_ms=$((($(date +%s%N) - started) / 1000000))
  [[ $status -eq 143 ]] || fail "stopped while a decoder hung, the run gave status $status: $(cat err.txt)"
  ((took_ms < 1500)) || fail "SIGTERM took $took_ms ms to end a run whose decoder hung"
  sleep 0.3
  for process in $server $decodings; do
    ! kill -0 "$process" 2>/dev/null || fail "a decoding process ($process) outlived the run"
  done
  grep -q "a.m4a" out.txt || fail "the rows before the stop were lost: $(cat out.txt)"
fi
echo "check_hostile: OK"
