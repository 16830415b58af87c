#!/usr/bin/env bash
# What scripts/install-deps.sh asks apt for, on machines that it only
# pretends to see (dpkg-query and apt-get are stand-ins on PATH): a desktop
# that runs PipeWire gets no PulseAudio server; `run` asks for no test tool;
# nothing is installed where nothing is missing.
#
#   tests/scripts/check_install_deps.sh SOURCE_DIR
set -euo pipefail

fail() { echo "check_install_deps: FAIL: $*" >&2; exit 1; }
[[ $# -eq 1 ]] || fail "usage: $0 SOURCE_DIR"
script=$(realpath "$1")/scripts/install-deps.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
# Installed: the packages named in $tmp/installed, one per line.
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
grep -qxF -- "${@: -1}" "$ROOM/installed" && printf 'install ok installed' && exit 0
exit 1
STUB
cat >"$tmp/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
[[ "$1" == "update" ]] || printf '%s\n' "$@" | grep -v '^-' | grep -vx install >>"$ROOM/asked"
STUB
printf '#!/usr/bin/env bash\n"$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin/"*

# What install-deps.sh SET asks apt to install with `installed` present.
asked() {
  local set=$1 installed=$2
  printf '%s\n' $installed >"$tmp/installed"
  : >"$tmp/asked"
  ROOM=$tmp PATH="$tmp/bin:$PATH" DISPLAY= WAYLAND_DISPLAY= bash "$script" "$set" >/dev/null
  sort "$tmp/asked"
}

desktop="pipewire pipewire-pulse wireplumber dbus-daemon libpipewire-0.3-0"
for set in run demo test; do
  on_desktop=$(asked "$set" "$desktop")
  ! grep -qx pulseaudio <<<"$on_desktop" || fail "$set: PulseAudio's server asked for beside pipewire-pulse"
  bare=$(asked "$set" "")
  grep -qx pulseaudio <<<"$bare" || fail "$set: a machine with no sound server gets no PulseAudio for the room"
done
# PulseAudio already there (CI, or an older set-up) stays as it is.
grep -qx pulseaudio <<<"$(asked test "")" || fail "test: no PulseAudio on a bare machine"

run=$(asked run "")
for tool in libgtest-dev libgmock-dev libbenchmark-dev libfluidsynth-dev clang-format lintian parallel ffmpeg; do
  ! grep -qx "$tool" <<<"$run" || fail "run asks for $tool, which only the tests or benchmarks need"
done
grep -qx libseccomp-dev <<<"$run" || fail "run does not ask for libseccomp-dev"
grep -qx libbenchmark-dev <<<"$(asked bench "")" || fail "bench does not ask for Google Benchmark"

# Everything there: apt is not run at all.
everything=$(bash "$script" --list test)
[[ -z "$(asked test "$everything")" ]] || fail "apt was asked for packages that are all installed"
echo "check_install_deps: ok"
