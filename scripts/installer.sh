#!/usr/bin/env bash
# Builds the Windows setup program, build/installer/radaruv-ruro-setup-<version>.exe,
# from a folder holding radaruv-ruro.exe and WebView2Loader.dll (build/windows after
# scripts/windows.sh). Prints the setup program's absolute path as its last line.
# Usage: installer.sh INPUT_DIR [VERSION] [makensis options...]
#   VERSION defaults to the project's version in CMakeLists.txt.
#   WEBVIEW2_LICENSE=<file> names the WebView2 package's LICENSE.txt to ship beside the
#   loader; by default it is looked for in INPUT_DIR/nuget, where the build restores it.
#   INSTALLER_OUT_DIR=<dir> puts the setup program elsewhere (default build/installer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

(($# >= 1)) || { echo "usage: $0 INPUT_DIR [VERSION] [makensis options...]" >&2; exit 2; }
input=$(cd "$1" && pwd)
shift
version=${1:-$(sed -nE 's/^project\([^)]* VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$root/CMakeLists.txt")}
(($# >= 1)) && shift
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "installer: version '$version' is not x.y.z" >&2; exit 2; }

for f in radaruv-ruro.exe WebView2Loader.dll; do
  [ -f "$input/$f" ] || { echo "installer: $input/$f is missing" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "installer: makensis not found (bash scripts/setup.sh installs nsis)" >&2; exit 1; }

defines=(-DVERSION="$version" -DINPUT_DIR="$input")
license=${WEBVIEW2_LICENSE:-}
if [ -z "$license" ]; then
  license=$(compgen -G "$input/nuget/microsoft.web.webview2/*/LICENSE.txt" | sort -V | tail -n 1 || true)
fi
if [ -n "$license" ] && [ -f "$license" ]; then
  defines+=(-DWEBVIEW2_LICENSE="$(cd "$(dirname "$license")" && pwd)/$(basename "$license")")
else
  echo "installer: no WebView2 LICENSE.txt found; the setup program ships without it" >&2
fi

out_dir=${INSTALLER_OUT_DIR:-$root/build/installer}
mkdir -p "$out_dir"
out="$(cd "$out_dir" && pwd)/radaruv-ruro-setup-$version.exe"
# makensis talks on stdout; keep that for the path alone. -WX: a warning is a mistake here.
makensis -V2 -WX -NOCONFIG "${defines[@]}" -DOUTFILE="$out" "$@" "$root/windows/installer.nsi" >&2
echo "$out"
