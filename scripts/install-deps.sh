#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running the program
# (`run`), its demo (`demo`), its benchmarks (`bench`) or its tests as well
# (`test`, the default) need. Idempotent: packages already present are left alone, and apt
# is not touched when nothing is missing. `--list [SET]` only prints a list.
#
# Nothing of the machine's sound set-up changes: on a desktop whose sound
# server is PipeWire (pipewire-pulse installed, PulseAudio's server not),
# PulseAudio's server is not installed, since its package enables its socket
# for every user's session, where it would fight pipewire-pulse; the tests'
# virtual room runs on a private PipeWire there.
set -euo pipefail

RUN=(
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
  # emoji in the program's texts
  fonts-noto-color-emoji
  # Helvetica and Courier, which the windows name, as metric-compatible faces
  fonts-urw-base35
)
# Without a display, `make run` runs the demo: a virtual display and a virtual
# microphone on a private sound server, whose clients and ALSA plugin these are.
DEMO=(xvfb xauth pulseaudio-utils libasound2-plugins)
BENCH=(
  libbenchmark-dev
  # the library memory benchmark makes its files with sox and measures peak
  # memory with GNU time
  sox time
)
TEST=(
  # tests, and the layout check of the sources; the tests make their AAC,
  # WMA and video files with ffmpeg and share out work with GNU parallel
  libgtest-dev libgmock-dev clang-format ffmpeg parallel
  # sampled instruments and voices for the tests: a General MIDI sound font
  # played through FluidSynth's library (not its command's package, which
  # starts a synthesizer service in every user's session)
  libfluidsynth-dev timgm6mb-soundfont
  sox libsox-fmt-mp3
  # the command line's check reads its JSON with Python
  python3
  # a desktop's PipeWire stack for its own tests; its ALSA plugin is found by
  # pipewire-test-setup.sh, since pipewire-alsa would replace pulseaudio
  pipewire wireplumber pipewire-pulse dbus-daemon
  # the accessibility bus that screen readers read, for the tests that read it
  at-spi2-core
  # the face a Debian desktop's windows are drawn in, which the layout tests
  # measure their text by (without it fontconfig falls back to a narrower one)
  fonts-dejavu-core
  # install checks: desktop entry and metainfo validators, window listing, the package,
  # Debian's package checker and the manual page checkers
  desktop-file-utils appstream x11-utils dpkg-dev file lintian mandoc man-db gzip
)

installed() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]; }

# The virtual room's server: PulseAudio's own, unless the desktop runs PipeWire.
room_server() {
  if installed pipewire-pulse && ! installed pulseaudio; then
    echo pipewire wireplumber pipewire-pulse dbus-daemon
  else
    echo pulseaudio
  fi
}

packages_for() {
  case "$1" in
    run)
      printf '%s\n' "${RUN[@]}"
      # without a display, `make run` runs the demo
      if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then packages_for demo; fi
      ;;
    demo) printf '%s\n' "${RUN[@]}" "${DEMO[@]}" $(room_server) ;;
    bench) printf '%s\n' "${RUN[@]}" "${BENCH[@]}" ;;
    test) printf '%s\n' "${RUN[@]}" "${DEMO[@]}" $(room_server) "${BENCH[@]}" "${TEST[@]}" ;;
    *)
      echo "usage: $0 [--list] [run|demo|bench|test]" >&2
      exit 2
      ;;
  esac
}

if [[ "${1:-}" == "--list" ]]; then
  packages_for "${2:-test}" | sort -u
  exit 0
fi
set_name=${1:-test}
mapfile -t wanted < <(packages_for "$set_name" | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done

if ((${#missing[@]} > 0)); then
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
fi
