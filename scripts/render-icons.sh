#!/usr/bin/env bash
# Renders the product artwork in desktop/ to the PNG files the app and the
# desktop install use, and checks every PNG's pixel size:
#   desktop/logo.svg -> frontend/assets/logo.png                      (330x96)
#   desktop/icon.svg -> frontend/favicon.png                          (192x192)
#   desktop/icon.svg -> desktop/icons/hicolor/NxN/apps/radaruv-ruro.png
#                       for N in 16 24 32 48 64 128 256
#   desktop/icon.svg is copied to desktop/icons/hicolor/scalable/apps/radaruv-ruro.svg
#   desktop/icon.svg -> desktop/radaruv-ruro.ico (Windows program icon)
#                       at 16 20 24 32 40 48 256; 256 kept as PNG, the rest BMP
# Run it by hand after changing desktop/logo.svg or desktop/icon.svg, then
# commit the outputs with the change; builds do not run it.
# Needs rsvg-convert (Debian package librsvg2-bin) and icotool (icoutils).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "render-icons: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
  exit 1
fi
if ! command -v icotool >/dev/null 2>&1; then
  echo "render-icons: icotool not found (apt-get install icoutils)" >&2
  exit 1
fi

# Prints "WIDTH HEIGHT" from a PNG's IHDR chunk; fails if the file is no PNG.
png_size() {
  local sig
  sig="$(od -An -tx1 -N8 "$1" | tr -d ' \n')"
  if [ "$sig" != "89504e470d0a1a0a" ]; then
    echo "render-icons: $1 is not a PNG file" >&2
    return 1
  fi
  local b
  read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))" \
       "$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

# render SVG OUT WIDTH HEIGHT
render() {
  local svg="$1" out="$2" w="$3" h="$4"
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width="$w" --height="$h" --format=png --output="$out" "$svg"
  local size
  size="$(png_size "$out")"
  if [ "$size" != "$w $h" ]; then
    echo "render-icons: $out is ${size/ /x} pixels, expected ${w}x${h}" >&2
    exit 1
  fi
  echo "render-icons: $out ${w}x${h}"
}

render desktop/logo.svg frontend/assets/logo.png 330 96
render desktop/icon.svg frontend/favicon.png 192 192
for n in 16 24 32 48 64 128 256; do
  render desktop/icon.svg "desktop/icons/hicolor/${n}x${n}/apps/radaruv-ruro.png" "$n" "$n"
done

scalable=desktop/icons/hicolor/scalable/apps/radaruv-ruro.svg
mkdir -p "$(dirname "$scalable")"
cp desktop/icon.svg "$scalable"
cmp -s desktop/icon.svg "$scalable" || { echo "render-icons: copying $scalable failed" >&2; exit 1; }
echo "render-icons: $scalable (copy of desktop/icon.svg)"

# Explorer and the taskbar pick the size nearest the display scale (20 and 40
# are 125% and 250% of 16); the 256 entry stays PNG, as BMP it would be 256 KiB.
ico=desktop/radaruv-ruro.ico
ico_sizes=(16 20 24 32 40 48 256)
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ico_args=()
for n in "${ico_sizes[@]}"; do
  render desktop/icon.svg "$tmp/$n.png" "$n" "$n" >/dev/null
  if [ "$n" = 256 ]; then ico_args+=("--raw=$tmp/$n.png"); else ico_args+=("$tmp/$n.png"); fi
done
# 32 bits per pixel so the rounded corners keep their soft alpha edge.
icotool -c -b 32 -o "$ico" "${ico_args[@]}"
listed="$(icotool -l "$ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | tr '\n' ' ')"
expected="$(for n in "${ico_sizes[@]}"; do printf '%sx%s ' "$n" "$n"; done)"
if [ "$listed" != "$expected" ]; then
  echo "render-icons: $ico holds ${listed:-nothing}, expected $expected" >&2
  exit 1
fi
echo "render-icons: $ico ${expected% }"
