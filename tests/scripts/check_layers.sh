#!/usr/bin/env bash
# The core's folders in layers, each reading only those below it (and
# detection and tones each other's in one direction): an include that runs
# back up, or a cycle, fails with the line that does it. The core includes no
# Qt, PortAudio or window code at all.
# Usage: check_layers.sh SOURCE_DIR
set -uo pipefail
cd "${1:?usage: $0 SOURCE_DIR}/src/core" || exit 2

declare -A LAYER=([util]=0 [signal]=1 [detection]=2 [tones]=2 [decoding]=3 [live]=3 [recording]=4 [review]=5 [report]=6
  [analyze]=7)
failed=0
declare -A SAME_LAYER_EDGES=()

for folder in */; do
  folder=${folder%/}
  if [[ -z "${LAYER[$folder]+set}" ]]; then
    echo "src/core/$folder: a folder the layers do not place"
    failed=1
    continue
  fi
  while IFS=: read -r file line text; do
    [[ "$text" =~ \#include\ \"core/([a-z_]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [[ "$target" == "$folder" ]] && continue
    if [[ -z "${LAYER[$target]+set}" ]]; then
      echo "$file:$line: includes core/$target, which the layers do not place"
      failed=1
    elif ((LAYER[$target] > LAYER[$folder])); then
      echo "$file:$line: $folder includes $target, a layer above it: $text"
      failed=1
    elif ((LAYER[$target] == LAYER[$folder])); then
      SAME_LAYER_EDGES["$folder>$target"]="$file:$line"
    fi
  done < <(grep -rn '#include "core/' "$folder")
  while IFS= read -r found; do
    echo "$found: the core reads no window or device library"
    failed=1
  done < <(grep -rnE '#include [<"](Q[A-Za-z]+|qcustomplot\.h|portaudio\.h|app/|window/|cli/)' "$folder")
done

for edge in "${!SAME_LAYER_EDGES[@]}"; do
  from=${edge%>*}
  to=${edge#*>}
  if [[ -n "${SAME_LAYER_EDGES[$to>$from]+set}" && "$from" < "$to" ]]; then
    echo "$from and $to include each other: ${SAME_LAYER_EDGES[$edge]} and ${SAME_LAYER_EDGES[$to>$from]}"
    failed=1
  fi
done

if ((failed)); then exit 1; fi
echo "the core's folders are in layers: util, signal, detection and tones, decoding and live, recording, review, report, analyze"
