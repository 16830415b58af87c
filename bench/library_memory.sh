#!/usr/bin/env bash
# Peak memory of `orvelune analyze` on a folder of 2 and of 200 small
# recordings: files stream through a few at a time, so the two should differ
# by little (goal: within 2 MB).
#   bench/library_memory.sh PATH/TO/orvelune
set -euo pipefail
orvelune=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/two" "$tmp/many"
sox -q -n -r 44100 -c 2 -b 16 "$tmp/tone.wav" synth 3 sine 528 sine 963 pinknoise remix 1,2,3 1,2,3 gain -12
for i in $(seq -w 1 200); do ln "$tmp/tone.wav" "$tmp/many/$i.wav"; done
ln "$tmp/tone.wav" "$tmp/two/1.wav"
ln "$tmp/tone.wav" "$tmp/two/2.wav"
peak() { /usr/bin/time -f %M "$orvelune" analyze --format json -j 2 "$1" 2>&1 >/dev/null | tail -n 1; }
two=$(peak "$tmp/two")
many=$(peak "$tmp/many")
echo "library memory: peak $two KB with 2 files, $many KB with 200 (+$((many - two)) KB; goal within 2048 KB)"
(( many - two <= 2048 ))
