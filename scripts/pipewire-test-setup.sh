#!/usr/bin/env bash
# `pipewire-test-setup.sh DIR`: makes PipeWire's ALSA plugin available to
# the PipeWire tests from DIR (in the build tree), without touching the
# machine's sound set-up: no service is enabled or disabled, no file of any
# package is diverted or replaced, and nothing is written outside DIR.
#
# Debian 12's pipewire-alsa conflicts with pulseaudio, so where PulseAudio is
# installed the plugin is unpacked into DIR from the pipewire-alsa package of
# the installed PipeWire version. Where pipewire-alsa is installed, the tests
# use its plugin as it is; the tests' own rooms name their ALSA default
# themselves, whatever the machine's is.
#
# Idempotent, and quick when there is nothing to do; asks for root only to
# update apt's lists when the package cannot be downloaded otherwise.
# `--undo` takes back what earlier versions of this script did: a plugin
# unpacked under /usr/local, and on machines where one disabled pipewire-pulse
# for user sessions or diverted PipeWire's ALSA default, those too.
set -euo pipefail

OLD_PLUGIN_DIR=/usr/local/lib/orvelune-tests/pipewire-alsa
DEFAULT_CONF=/etc/alsa/conf.d/99-pipewire-default.conf

PULSE_UNITS=(pipewire-pulse.socket pipewire-pulse.service)

installed() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]; }

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "error: root or sudo is needed to run: $*" >&2
    exit 1
  fi
}

if [[ "${1:-}" == "--undo" ]]; then
  if installed pipewire-pulse && installed pulseaudio && command -v systemctl >/dev/null &&
    ! systemctl --global is-enabled --quiet "${PULSE_UNITS[@]}"; then
    # An earlier set-up disabled these: that is taken back, and nothing else
    # of the machine's services is touched. The PulseAudio server it
    # installed is the user's to remove.
    as_root systemctl --global enable --quiet "${PULSE_UNITS[@]}"
    echo "pipewire-pulse serves user sessions again from the next login. PulseAudio's server, which an" \
      "earlier set-up installed beside it, would compete with it: sudo apt-get remove pulseaudio removes it"
  fi
  if dpkg-divert --list "$DEFAULT_CONF" | grep -q .; then
    as_root dpkg-divert --local --rename --remove "$DEFAULT_CONF"
  fi
  if [[ -e "$OLD_PLUGIN_DIR" ]]; then
    as_root rm -rf "$OLD_PLUGIN_DIR"
    as_root rmdir --ignore-fail-on-non-empty "$(dirname "$OLD_PLUGIN_DIR")"
  fi
  exit 0
fi

PLUGIN_DIR=${1:?usage: $0 DIR | --undo}

installed pipewire-alsa && exit 0  # its plugin is there already
installed libpipewire-0.3-0 || exit 0  # no PipeWire, no PipeWire tests
version=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0)
# The plugin must match the PipeWire library it loads, so it follows
# PipeWire's updates.
if [[ "$(cat "$PLUGIN_DIR/VERSION" 2>/dev/null || true)" == "$version" ]]; then
  exit 0
fi

echo "Unpacking PipeWire's ALSA plugin ($version) into $PLUGIN_DIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# apt downloads as the _apt user where it can.
if id _apt >/dev/null 2>&1 && [[ $(id -u) -eq 0 ]]; then chown _apt "$work"; fi
download() { (cd "$work" && apt-get download -qq "pipewire-alsa=$version" 2>/dev/null); }
if ! download; then
  as_root apt-get update -qq
  if ! download; then
    echo "warning: pipewire-alsa $version could not be downloaded; the PipeWire tests will be skipped" >&2
    exit 0
  fi
fi
dpkg-deb -x "$work"/pipewire-alsa_*.deb "$work/root"
mkdir -p "$PLUGIN_DIR"
find "$work/root" -name 'libasound_module_*_pipewire.so' -print0 |
  while IFS= read -r -d '' plugin; do install -m 644 "$plugin" "$PLUGIN_DIR/"; done
echo "$version" >"$PLUGIN_DIR/VERSION"
