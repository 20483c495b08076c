#!/usr/bin/env bash
# What a school downloads and what lands on its disk: the Windows setup program
# (budget 12 MB) with the size of the files it installs, and the Debian package
# with its installed size. Run from the repository root after building both:
#   bash scripts/windows.sh && bash scripts/deb.sh && bash bench/package_sizes.sh
set -euo pipefail
version=$(sed -nE 's/^project\([^)]* VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
setup=build/installer/radaruv-ruro-setup-$version.exe
deb=build/package/deb/radaruv-ruro_${version}_amd64.deb
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MB", b / 1048576 }'; }

size=$(stat -c %s "$setup")
# The program and its loader; the uninstaller the setup program writes adds about 0.1 MB.
files=$(($(stat -c %s build/windows/radaruv-ruro.exe) + $(stat -c %s build/windows/WebView2Loader.dll)))
echo "setup program: $(mib "$size") (budget 12 MB$( ((size <= 12 * 1048576)) || echo ': OVER')); installs $(mib "$files") of program files"
echo "Debian package: $(mib "$(stat -c %s "$deb")"); installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
