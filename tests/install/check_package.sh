#!/usr/bin/env bash
# Builds the Debian package with CPack (or takes one already built) and checks
# its control fields and its file list.
#
#   tests/install/check_package.sh BUILD_DIR [PACKAGE.deb]
set -euo pipefail

fail() { echo "check_package: FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 || $# -eq 2 ]] || fail "usage: $0 BUILD_DIR [PACKAGE.deb]"
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/package_under_test.sh"
echo "check_package: $deb"

# Control fields. The version is the project's, and the library dependencies
# carry the "(>= version)" that dpkg-shlibdeps computes from the linked libraries.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package=$(dpkg-deb -f "$deb" Package)
[[ $package == orvelune ]] || fail "Package is '$package', not 'orvelune'"
[[ -n $version && $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "Version is '$(dpkg-deb -f "$deb" Version)', not the project's '$version'"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6widgets6 libportaudio2 libfftw3 libqcustomplot libsndfile1 libsoxr0 libpulse0; do
  grep -qE "(^|, )$lib[^ ,]* \(>= " <<<"$depends" || fail "Depends names no computed $lib: $depends"
done
grep -qE '(^|, )fonts-noto-color-emoji(,|$| )' <<<"$depends" || fail "Depends lacks fonts-noto-color-emoji"

# File list.
dpkg-deb -c "$deb" >"$tmp/files"
for file in \
  usr/bin/orvelune \
  usr/libexec/orvelune/orvelune-window \
  usr/share/applications/org.orvelune.Orvelune.desktop \
  usr/share/metainfo/org.orvelune.Orvelune.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/orvelune.svg \
  usr/share/icons/hicolor/48x48/apps/orvelune.png \
  usr/share/icons/hicolor/128x128/apps/orvelune.png \
  usr/share/icons/hicolor/256x256/apps/orvelune.png \
  usr/share/doc/orvelune/README.md \
  usr/share/doc/orvelune/copyright \
  usr/share/doc/orvelune/changelog.gz \
  usr/share/man/man1/orvelune.1.gz; do
  grep -qE " \./$file\$" "$tmp/files" || fail "the package lacks /$file"
done
for program in usr/bin/orvelune usr/libexec/orvelune/orvelune-window; do
  grep -qE "^-rwxr-xr-x .* \./$program\$" "$tmp/files" || fail "/$program is not mode 755"
done

echo "check_package: OK: orvelune $version, computed Depends, all files"
