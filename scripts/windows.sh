#!/usr/bin/env bash
# Builds radaruv-ruro.exe for 64-bit Windows on Debian: the libraries for the
# target first (once per recipe, kept in ~/.cache), then the program, statically
# linked into one file: build/windows/radaruv-ruro.exe (with WebView2Loader.dll
# beside it); then the setup program, build/installer/radaruv-ruro-setup-<version>.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
RURO_WINDOWS_DEPS="$(bash scripts/windows-deps.sh)"
export RURO_WINDOWS_DEPS
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "built $PWD/build/windows/radaruv-ruro.exe"
# The schools' setup program, from the program and the WebView2 loader beside it.
bash scripts/installer.sh build/windows | tail -n 1 | sed 's/^/built /'
