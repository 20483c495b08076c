#!/usr/bin/env bash
# Builds the release program and makes the Debian package from it with CPack.
# Build output goes to stderr; the last line on stdout is the .deb's absolute path.
# Needs what scripts/setup.sh installs (dpkg-dev gives dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
{ cmake --preset package >/dev/null && cmake --build --preset package; } >&2

log=$(mktemp)
trap 'rm -f "$log"' EXIT
cpack --config build/package/CPackConfig.cmake -G DEB -B "$PWD/build/package/deb" 2>&1 | tee "$log" >&2
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n 1)
[ -f "$deb" ] || { echo "deb: cpack made no package" >&2; exit 1; }
echo "$deb"
