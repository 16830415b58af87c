#!/usr/bin/env bash
# Makes PipeWire's ALSA plugin available to the PipeWire tests without letting
# PipeWire take over the machine's sound: the ALSA default, which the
# PulseAudio tests rely on, and, beside PulseAudio, the PulseAudio socket of
# the users' sessions.
#
# Debian 12's pipewire-alsa conflicts with pulseaudio, so where PulseAudio is
# installed (as install-deps.sh installs it) the plugin is unpacked from the
# pipewire-alsa package of the installed PipeWire version into PLUGIN_DIR,
# where the tests name it in an ALSA configuration of their own. No file of
# any package changes, and dpkg keeps its view of the machine.
#
# Where pipewire-alsa is installed instead, its file that makes PipeWire the
# ALSA default is diverted to a name ALSA does not read; the "pipewire" PCM
# stays defined.
#
# pipewire-pulse enables its user service and socket for every user, and at
# the next login of a desktop that runs PulseAudio the two would fight over
# the session's PulseAudio socket. Beside PulseAudio they are disabled
# (the tests start pipewire-pulse themselves); package upgrades keep that.
#
# Idempotent, and quick when there is nothing to do; asks for root only when
# there is. `--undo` takes all of it back.
set -euo pipefail

PLUGIN_DIR=/usr/local/lib/orvelune-tests/pipewire-alsa
DEFAULT_CONF=/etc/alsa/conf.d/99-pipewire-default.conf
DIVERTED_CONF=$DEFAULT_CONF.orvelune-disabled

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
  if installed pipewire-pulse && command -v systemctl >/dev/null &&
    ! systemctl --global is-enabled --quiet "${PULSE_UNITS[@]}"; then
    as_root systemctl --global enable --quiet "${PULSE_UNITS[@]}"
  fi
  if dpkg-divert --list "$DEFAULT_CONF" | grep -q .; then
    as_root dpkg-divert --local --rename --remove "$DEFAULT_CONF"
  fi
  if [[ -e "$PLUGIN_DIR" ]]; then
    as_root rm -rf "$PLUGIN_DIR"
    as_root rmdir --ignore-fail-on-non-empty "$(dirname "$PLUGIN_DIR")"
  fi
  exit 0
fi

if installed pulseaudio && installed pipewire-pulse && command -v systemctl >/dev/null; then
  for unit in "${PULSE_UNITS[@]}"; do
    if systemctl --global is-enabled --quiet "$unit"; then
      echo "Disabling $unit for user sessions, beside PulseAudio"
      as_root systemctl --global disable --quiet "$unit"
    fi
  done
fi

if installed pipewire-alsa; then
  if ! dpkg-divert --list "$DEFAULT_CONF" | grep -q .; then
    echo "Diverting $DEFAULT_CONF so that the ALSA default stays as it is"
    as_root dpkg-divert --local --rename --divert "$DIVERTED_CONF" --add "$DEFAULT_CONF"
  fi
  exit 0
fi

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
as_root mkdir -p "$PLUGIN_DIR"
find "$work/root" -name 'libasound_module_*_pipewire.so' -print0 |
  while IFS= read -r -d '' plugin; do as_root install -m 644 "$plugin" "$PLUGIN_DIR/"; done
echo "$version" | as_root tee "$PLUGIN_DIR/VERSION" >/dev/null
