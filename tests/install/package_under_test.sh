# Sourced by the package checks: sets `deb` to the package given as the
# second argument, or to one that cpack builds from BUILD_DIR into $tmp.
# Needs `fail`, `build` and `tmp` set by the caller.
if [[ $# -eq 2 ]]; then
  deb=$(realpath "$2")
else
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
  debs=("$tmp"/*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single .deb: ${debs[*]}"
  deb=${debs[0]}
fi
