#!/usr/bin/env bash
# Builds the Debian package with CPack (or takes one already built) and checks
# it against Debian's rules: lintian passes it with no error and no warning,
# the manual page it ships is clean for mandoc and for man, and it carries the
# copyright file, the changelog and the Recommends on the ALSA sound-server
# plugins.
#
#   tests/install/check_debian.sh BUILD_DIR [PACKAGE.deb]
set -euo pipefail

fail() { echo "check_debian: FAIL: $*" >&2; exit 1; }

[[ $# -eq 1 || $# -eq 2 ]] || fail "usage: $0 BUILD_DIR [PACKAGE.deb]"
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-parsechangelog lintian mandoc man gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "$0")/package_under_test.sh"
echo "check_debian: $deb"
version=$(dpkg-deb -f "$deb" Version)

# 1. The files Debian asks for.
dpkg-deb -c "$deb" >"$tmp/files"
for file in \
  usr/share/man/man1/orvelune.1.gz \
  usr/share/doc/orvelune/copyright \
  usr/share/doc/orvelune/changelog.gz; do
  grep -qE " \./$file\$" "$tmp/files" || fail "the package lacks /$file"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == 'pipewire-alsa | libasound2-plugins, fonts-urw-base35' ]] ||
  fail "Recommends is '$recommends', not 'pipewire-alsa | libasound2-plugins, fonts-urw-base35'"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/orvelune

# The installed copyright file is the one in the source tree.
source_dir=$(sed -n 's/^Orvelune_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -n $source_dir && -f $source_dir/packaging/copyright ]]; then
  cmp -s "$source_dir/packaging/copyright" "$doc/copyright" ||
    fail "/usr/share/doc/orvelune/copyright differs from $source_dir/packaging/copyright"
fi

# The changelog's newest entry is the package's version.
gzip -dc "$doc/changelog.gz" >"$tmp/changelog"
dpkg-parsechangelog -l "$tmp/changelog" >"$tmp/changelog.parsed" 2>&1 ||
  { cat "$tmp/changelog.parsed" >&2; fail "dpkg-parsechangelog cannot read changelog.gz"; }
newest=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
[[ $newest == "$version" ]] || fail "changelog.gz starts at $newest, the package is $version"

# 2. lintian: no error and no warning (information tags are shown, not
# failed on). It says nothing but a note about running as root when all is
# well; any override the package needs ships in the package and applies here.
lintian_status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || lintian_status=$?
grep -vxF 'running with root privileges is not recommended!' "$tmp/lintian.log" || true
if ((lintian_status != 0)) || grep -qE '^[EW]: ' "$tmp/lintian.log"; then
  fail "lintian found errors or warnings in $deb (status $lintian_status)"
fi

# 3. The manual page as it ships. mandoc may not say anything at all, not even
# a style note: the page has none, and keeping it so keeps the real warnings
# visible. A style note that cannot be avoided goes into mandoc_allowed, with
# the reason beside it.
mandoc_allowed=(
)
gzip -dc "$root/usr/share/man/man1/orvelune.1.gz" >"$tmp/orvelune.1"
mandoc_status=0
mandoc -T lint -W style "$tmp/orvelune.1" >"$tmp/mandoc.log" 2>&1 || mandoc_status=$?
# Messages name the file; strip the temporary path so the allowed list can match.
sed -i "s|$tmp/orvelune.1|orvelune.1|g" "$tmp/mandoc.log"
if ((${#mandoc_allowed[@]})); then
  grep -vxF -f <(printf '%s\n' "${mandoc_allowed[@]}") "$tmp/mandoc.log" >"$tmp/mandoc.left" || true
else
  cp "$tmp/mandoc.log" "$tmp/mandoc.left"
fi
if ((mandoc_status > 1)) || [[ -s $tmp/mandoc.left ]]; then
  cat "$tmp/mandoc.log" >&2
  fail "mandoc -T lint finds fault with orvelune.1 (status $mandoc_status)"
fi

LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l "$root/usr/share/man/man1/orvelune.1.gz" >"$tmp/man.out" 2>"$tmp/man.err" ||
  { cat "$tmp/man.err" >&2; fail "man cannot format orvelune.1.gz"; }
if [[ -s $tmp/man.err ]]; then
  cat "$tmp/man.err" >&2
  fail "man --warnings reports problems in orvelune.1.gz"
fi
grep -q 'orvelune analyze' "$tmp/man.out" || fail "the formatted manual page does not show 'orvelune analyze'"

echo "check_debian: OK: orvelune $version passes lintian; manual page, copyright, changelog and Recommends in place"
