#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent: packages already present are left alone, and apt is not touched
# when nothing is missing. `scripts/install-deps.sh --list` only prints the list.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config make
  # libraries
  qt6-base-dev libqcustomplot-dev portaudio19-dev libfftw3-dev
  # the sound server's outputs, listed for "This computer's sound"
  libpulse-dev
  # reading recordings: decoding (libsndfile, then FFmpeg's libraries for AAC,
  # WMA, WavPack, AC-3 and video files' sound) and sample-rate conversion
  libsndfile1-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsoxr-dev
  # the decoding process's confinement to its own file
  libseccomp-dev
  # tests and benchmarks, and the layout check of the sources; the tests make
  # their AAC, WMA and video files with ffmpeg and share out work with GNU parallel
  libgtest-dev libgmock-dev libbenchmark-dev clang-format ffmpeg parallel
  # sampled instruments and voices for the tests: a General MIDI sound font
  # played through FluidSynth's library (not its command's package, which
  # starts a synthesizer service in every user's session)
  libfluidsynth-dev timgm6mb-soundfont
  # emoji in the program's texts
  fonts-noto-color-emoji
  # Helvetica and Courier, which the windows name, as metric-compatible faces
  fonts-urw-base35
  # a virtual display and a virtual microphone for headless machines and tests
  xvfb xauth pulseaudio pulseaudio-utils libasound2-plugins sox libsox-fmt-mp3
  # the command line's check reads its JSON with Python; the library memory
  # benchmark measures peak memory with GNU time
  python3 time
  # a desktop's PipeWire stack for its own tests; its ALSA plugin is set up by
  # pipewire-test-setup.sh, since pipewire-alsa would replace pulseaudio
  pipewire wireplumber pipewire-pulse dbus-daemon
  # the accessibility bus that screen readers read, for the tests that read it
  at-spi2-core
  # install checks: desktop entry and metainfo validators, window listing, the package,
  # Debian's package checker and the manual page checkers
  desktop-file-utils appstream x11-utils dpkg-dev file lintian mandoc man-db gzip
)

if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

here=$(dirname "${BASH_SOURCE[0]}")
if ((${#missing[@]} == 0)); then
  bash "$here/pipewire-test-setup.sh"
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "error: these packages are missing and neither root nor sudo is available:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
bash "$here/pipewire-test-setup.sh"
