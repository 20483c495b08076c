#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the applications
# menu needs: the program, its desktop entry and its icon in every size.
set -uo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

failed=0
expect() { [ -e "$prefix/$1" ] || { echo "FAIL: $1 was not installed"; failed=1; }; }
expect bin/radaruv-ruro
expect share/applications/radaruv-ruro.desktop
for size in 16 24 32 48 64 128 256; do expect "share/icons/hicolor/${size}x${size}/apps/radaruv-ruro.png"; done
expect share/icons/hicolor/scalable/apps/radaruv-ruro.svg
[ -x "$prefix/bin/radaruv-ruro" ] || { echo "FAIL: the program is not executable"; failed=1; }
grep -qx 'Exec=radaruv-ruro' "$prefix/share/applications/radaruv-ruro.desktop" ||
  { echo "FAIL: the desktop entry does not start radaruv-ruro"; failed=1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/radaruv-ruro.desktop" | grep -v '^.*hint:' && failed=1
fi
"$prefix/bin/radaruv-ruro" --version | grep -q '^radaruv Ruro ' || { echo "FAIL: installed program does not run"; failed=1; }
exit $failed
