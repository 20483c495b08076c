#!/usr/bin/env bash
# Checks what Windows reads from radaruv-ruro.exe itself: the icon Explorer
# shows, the manifest it starts the process with, and the version details.
# Usage: resources_test.sh EXE [VERSION]   (VERSION defaults to 0.1.0)
set -uo pipefail
exe=$1
version=${2:-0.1.0}
command -v wrestool >/dev/null && command -v icotool >/dev/null ||
  { echo "SKIP: wrestool/icotool not found (apt-get install icoutils)"; exit 77; }
[ -f "$exe" ] || { echo "FAIL: $exe does not exist"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# icotool needs a seekable file to read the PNG entry, so no pipe here.
wrestool -x --type=14 --name=1 -o "$tmp/icon.ico" "$exe" 2>/dev/null
sizes=$(icotool -l "$tmp/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\) .*/\1/p' | tr '\n' ' ')
[ "$sizes" = "16 20 24 32 40 48 256 " ] || fail "icon group 1 holds sizes '${sizes:-none}', expected 16 20 24 32 40 48 256"

wrestool -x --raw --type=24 --name=1 "$exe" >"$tmp/manifest.xml" 2>/dev/null
if [ ! -s "$tmp/manifest.xml" ]; then
  fail "no manifest (RT_MANIFEST id 1)"
else
  # Windows refuses to start an exe whose manifest is malformed.
  if command -v python3 >/dev/null; then
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$tmp/manifest.xml" 2>/dev/null ||
      fail "the manifest is not well-formed XML"
  fi
  for want in 'level="asInvoker"' 'PerMonitorV2' '>UTF-8<' 'Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
    grep -qF "$want" "$tmp/manifest.xml" || fail "the manifest lacks $want"
  done
fi

# Version strings are UTF-16; each value follows its key.
strings -el <(wrestool -x --raw --type=16 "$exe" 2>/dev/null) >"$tmp/version.txt"
value() { grep -A1 -x "$1" "$tmp/version.txt" | sed -n 2p; }
[ "$(value ProductVersion)" = "$version" ] || fail "ProductVersion is '$(value ProductVersion)', expected $version"
[ "$(value ProductName)" = "radaruv Ruro" ] || fail "ProductName is '$(value ProductName)', expected radaruv Ruro"
grep -qx 040904B0 "$tmp/version.txt" || fail "no US English Unicode (040904B0) version strings"
exit $failed
