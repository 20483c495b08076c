#!/usr/bin/env bash
# Installs what building and testing need, only when something is missing,
# so a second run takes about a second. Debian 12; run as root or with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libcpp-httplib-dev
  libhpdf-dev libpng-dev libjpeg-dev libgif-dev libminizip-dev zlib1g-dev poppler-utils
  libxlsxwriter-dev libexpat1-dev libharfbuzz-dev fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  # the desktop window
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # page tests: a browser to drive, and a display for the window test
  chromium xvfb xauth sqlite3
  # workbook tests: spreadsheet programs that fill in and save the templates as teachers' do
  python3-openpyxl libreoffice-calc-nogui
  # the Windows program: the cross compiler, zlib for the target, the SIMD assembler of
  # libjpeg-turbo, the tools that unpack Debian's sources, and Wine to run the suites;
  # icoutils reads the program file's resources back
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev wine wine64 icoutils
  # the schools' setup program (makensis)
  nsis
  # fuzzing: clang 16 (14 cannot compile libstdc++ 12's <expected>), its libFuzzer and
  # sanitizer runtimes, and the llvm-symbolizer that turns a finding's stack into lines
  clang-16 libclang-rt-16-dev llvm-16
  # the code's habits: formatting and clang-tidy's checks (16 reads C++23)
  clang-format clang-tidy-16
  # the Debian package: file finds the program for dpkg-shlibdeps (dpkg-dev, above),
  # lintian and desktop-file-validate check what is made
  file lintian desktop-file-utils
)
# The machine may bring its own Node.js; Debian's is the fallback.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's font and the browser driver, exactly as locked; again only when the lock changed.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
