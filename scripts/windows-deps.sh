#!/usr/bin/env bash
# Builds the libraries the Windows program links, as static MinGW-w64 libraries,
# from Debian's sources of the versions the Linux build uses, and prints the
# prefix holding them as its only line on stdout:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DRURO_WINDOWS_DEPS="$(bash scripts/windows-deps.sh)" ...
# The prefix is named by a hash of this recipe, so a second run takes about a
# second. Debian 12; run as root or with sudo.
set -euo pipefail
shopt -s inherit_errexit
exec 3>&1 1>&2 # stdout carries the prefix alone; progress goes to stderr

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain=$repo/cmake/mingw-w64.cmake
host=x86_64-w64-mingw32
sysroot=/usr/$host
cc=$host-gcc-posix
ar=$host-ar

say() { echo "windows-deps: $*" >&2; }

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The Linux build's packages: their installed versions choose what we build.
linux_dev=(libsqlite3-dev libhpdf-dev libpng-dev libjpeg-dev libgif-dev libexpat1-dev
           libxlsxwriter-dev libfmt-dev libminizip-dev nlohmann-json3-dev libcpp-httplib-dev
           libharfbuzz-dev)
# The cross compiler, Debian's MinGW zlib, and what the builds run on this machine.
tools=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
       gcc make cmake ninja-build nasm pkg-config tcl dpkg-dev xz-utils)

installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${linux_dev[@]}" "${tools[@]}" 2>/dev/null |
  sed -n 's/^installed //p' || true)
missing=()
for p in "${linux_dev[@]}" "${tools[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One line per package that shapes the result: "package version source source-version".
versions=$(dpkg-query -W -f='${Package} ${Version} ${source:Package} ${source:Version}\n' \
  "${linux_dev[@]}" libz-mingw-w64-dev g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)
declare -A source_version
while read -r _ _ src ver; do source_version[$src]=$ver; done <<<"$versions"

hash=$({ cat "${BASH_SOURCE[0]}" "$toolchain"; echo "$versions"; } | sha256sum | cut -c1-16)
root=${RURO_WINDOWS_DEPS_ROOT:-$HOME/.cache/radaruv-ruro/windows-deps}
prefix=$root/$hash
stamp=$prefix/windows-deps.stamp
if [ -f "$stamp" ]; then echo "$prefix" >&3; exit 0; fi

# Two runs at once would share the .partial folder; the second waits, then finds the stamp.
mkdir -p "$root"
exec 9>"$root/$hash.lock"
flock 9
if [ -f "$stamp" ]; then echo "$prefix" >&3; exit 0; fi

started=$SECONDS
stage=$prefix.partial
rm -rf "$stage" "$prefix"
mkdir -p "$stage"/{include,lib/pkgconfig}
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-deps.XXXXXX")
mkdir -p "$work"/{src,build,logs}
cd "$work" # a build that resolves a relative path against the current folder stays out of the repo
log=$work/logs/setup.log

on_exit() {
  local rc=$?
  if [ "$rc" -eq 0 ]; then rm -rf "$work"; return; fi
  rm -rf "$stage"
  say "failed (exit $rc); the end of $log:"
  tail -n 40 "$log" >&2 || true
  say "sources and logs are kept in $work"
}
trap on_exit EXIT

# Runs a command with its output in the current library's log.
run() { "$@" >>"$log" 2>&1; }

begin() {
  log=$work/logs/$1.log
  say "building $1"
}

# apt-get source needs the deb-src twin of the machine's own archive entries.
enable_sources() {
  if [ -n "$(apt-cache showsrc zlib 2>/dev/null || true)" ]; then return; fi
  say "enabling Debian source packages"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
  run "${sudo_cmd[@]}" apt-get update -qq
}

# Unpacks Debian's source of $1 (apt checks it against the signed archive) and
# sets $src to it. The installed version comes first; when the archive has
# dropped it for a newer Debian revision of the same upstream release (a
# security update), the newest one it can still serve is taken instead.
fetch() {
  local pkg=$1 want=${source_version[$1]} dir=$work/src/$1 v
  local newer
  newer=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV |
    while read -r v; do
      if [ "${v%-*}" = "${want%-*}" ] && dpkg --compare-versions "$v" gt "$want"; then echo "$v"; fi
    done)
  for v in "$want" $newer; do
    rm -rf "$dir" && mkdir -p "$dir"
    if (cd "$dir" && run apt-get source -q "$pkg=$v"); then
      [ "$v" = "$want" ] || say "$pkg $want is no longer in the archive; using $v"
      src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d)
      echo "$pkg $v" >>"$stage/debian-sources.txt"
      return
    fi
  done
  # Some mirrors lack a package's Debian patches: build the verified upstream tarball.
  rm -rf "$dir" && mkdir -p "$dir/orig"
  (cd "$dir" && run apt-get source -q --tar-only "$pkg=$want")
  tar -C "$dir/orig" -xf "$dir"/*.orig.tar.*
  src=$(find "$dir/orig" -mindepth 1 -maxdepth 1 -type d)
  say "$pkg $want: Debian's patches are not downloadable; building its upstream tarball"
  echo "$pkg $want (upstream tarball only)" >>"$stage/debian-sources.txt"
}

# Configures and builds a CMake project for Windows, installing into the stage.
cmake_build() {
  local name=$1 dir=$2
  shift 2
  run cmake -S "$dir" -B "$work/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRURO_WINDOWS_DEPS="$stage" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$work/build/$name" -j "$(nproc)"
}

# pc name version libs cflags [includedir]: a pkg-config file in the stage.
pc() {
  local includedir=${5:-'${prefix}/include'}
  cat >"$stage/lib/pkgconfig/$1.pc" <<EOF
prefix=$stage
libdir=\${prefix}/lib
includedir=$includedir

Name: $1
Description: $1 for Windows, built by scripts/windows-deps.sh
Version: $2
Libs: $3
Cflags: $4
EOF
}

# Debian's MinGW zlib, copied in so that "-lz" in a .pc file finds this static
# library before the sysroot's import library for zlib1.dll.
zlib() {
  begin zlib
  cp "$sysroot/lib/libz.a" "$stage/lib/"
  cp "$sysroot/include/zlib.h" "$sysroot/include/zconf.h" "$stage/include/"
  pc zlib "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$sysroot/include/zlib.h")" \
    '-L${libdir} -lz' '-I${includedir}'
}

# Laid out as Debian's libminizip-dev (include/minizip/, minizip.pc), plus
# iowin32 for the wide-character file names libxlsxwriter opens workbooks with.
minizip() {
  begin minizip
  fetch minizip
  local f
  for f in ioapi mztools unzip zip iowin32; do
    run "$cc" -O2 -Wall -c "$src/$f.c" -o "$work/build/minizip-$f.o"
  done
  run "$ar" rcs "$stage/lib/libminizip.a" "$work/build"/minizip-*.o
  mkdir -p "$stage/include/minizip"
  for f in crypt ioapi mztools unzip zip iowin32; do cp "$src/$f.h" "$stage/include/minizip/"; done
  # A static library's dependencies belong in Libs, not Libs.private.
  pc minizip "$(sed -n 's/^AC_INIT(\[minizip\], \[\([^]]*\)\].*/\1/p' "$src/configure.ac")" \
    '-L${libdir} -lminizip -lz' '-I${includedir}' '${prefix}/include/minizip'
}

png() {
  begin libpng
  fetch libpng1.6
  cmake_build png "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  run cmake --install "$work/build/png"
}

jpeg() {
  begin libjpeg-turbo
  fetch libjpeg-turbo
  cmake_build jpeg "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  run cmake --install "$work/build/jpeg"
}

# giflib has a plain Makefile; its Windows code switches descriptors to binary mode itself.
gif() {
  begin giflib
  fetch giflib
  run make -C "$src" -j "$(nproc)" libgif.a CC="$cc" AR="$ar" OFLAGS=-O2
  cp "$src/libgif.a" "$stage/lib/"
  cp "$src/gif_lib.h" "$stage/include/"
}

# Consumers must see XML_STATIC, or a compiler with MSVC extensions expects a DLL.
expat() {
  begin expat
  fetch expat
  # Debian's backported fixes test "XML_DTD == 1", as autoconf defines it; CMake defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat/expat_config.h.cmake"
  cmake_build expat "$src/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF
  run cmake --install "$work/build/expat"
  sed -i 's/^Cflags: .*/& -DXML_STATIC/' "$stage/lib/pkgconfig/expat.pc"
}

# libharu's CMake names its static library hpdfs and copies zlib and libpng
# next to it, so only the library target is built and installed by hand.
hpdf() {
  begin libharu
  fetch libharu
  # Debian's fix-version.diff: the release is 2.3.0, not RC2 (a no-op once patched).
  sed -i 's/"RC2"/""/; s/2\.3\.0RC2/2.3.0/' "$src/include/hpdf_version.h"
  cmake_build hpdf "$src" -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF
  # Without them libharu quietly builds without PNG images or compression.
  if ! grep -q '^#define LIBHPDF_HAVE_LIBPNG' "$work/build/hpdf/include/hpdf_config.h" ||
    ! grep -q '^#define LIBHPDF_HAVE_LIBZ' "$work/build/hpdf/include/hpdf_config.h"; then
    echo "libharu was configured without libpng or zlib" >>"$log"
    exit 1
  fi
  cp "$work/build/hpdf/src/libhpdfs.a" "$stage/lib/libhpdf.a"
  cp "$src"/include/hpdf*.h "$work/build/hpdf/include/hpdf_config.h" "$stage/include/"
}

# Linked against the minizip above, as Debian does, so that no second copy of
# minizip's symbols comes with it; the bundled MD5 stands in for OpenSSL's.
xlsxwriter() {
  begin libxlsxwriter
  fetch libxlsxwriter
  # Upstream turns off its UTF-8 file names (wide Win32 calls, minizip's iowin32)
  # under MinGW only because its bundled minizip lacks iowin32 there; ours has it.
  sed -i '/^#ifdef __MINGW32__$/{N;N;/\n#undef _WIN32\n#endif$/d}' "$src/src/packager.c" "$src/src/utility.c"
  if grep -q '__MINGW32__' "$src/src/packager.c" "$src/src/utility.c"; then
    echo "libxlsxwriter's MinGW guards have changed" >>"$log"
    exit 1
  fi
  cmake_build xlsxwriter "$src" -DUSE_SYSTEM_MINIZIP=ON -DUSE_STANDARD_TMPFILE=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  run cmake --install "$work/build/xlsxwriter"
  sed -i 's/^Libs: .*/Libs: -L${libdir} -lxlsxwriter -lminizip -lz/' "$stage/lib/pkgconfig/xlsxwriter.pc"
}

fmt() {
  begin fmt
  fetch fmtlib
  cmake_build fmt "$src" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
  run cmake --install "$work/build/fmt"
}

# SQLite's configure cannot cross-build (it builds its generator tools with the
# target compiler), so the amalgamation is made natively with Debian's options,
# then compiled for Windows with the same options, so SQL behaves alike.
sqlite() {
  begin sqlite
  fetch sqlite3
  local options=(-DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
    -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION
    -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
    -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
    -DSQLITE_MAX_VARIABLE_NUMBER=250000)
  local native=$work/build/sqlite-native
  mkdir -p "$native"
  (cd "$native" && run "$src/configure" --disable-tcl --enable-threadsafe --enable-load-extension \
    --enable-json --enable-fts4 --enable-fts5 CFLAGS="-O2 ${options[*]}")
  # Debian's autoreconf would substitute this; the shipped configure does not.
  run make -C "$native" -j "$(nproc)" sqlite3.c AMALGAMATION_LINE_MACROS=--linemacros=0
  local features
  read -ra features <<<"$(sed -n 's/^OPT_FEATURE_FLAGS = //p' "$native/Makefile")"
  run "$cc" -O2 "${options[@]}" "${features[@]}" -c "$native/sqlite3.c" -o "$native/sqlite3.o"
  run "$ar" rcs "$stage/lib/libsqlite3.a" "$native/sqlite3.o"
  cp "$native/sqlite3.h" "$native/sqlite3ext.h" "$stage/include/"
  pc sqlite3 "$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$native/sqlite3.h")" \
    '-L${libdir} -lsqlite3' '-I${includedir}'
}

# HarfBuzz's subsetter alone, without meson: harfbuzz-subset.cc is the release's
# amalgamation of libharfbuzz and libharfbuzz-subset; no glib, freetype or ICU.
# Its one large file takes a core for two minutes, so it compiles in the background
# while the other libraries build; harfbuzz_job is waited for at the end.
harfbuzz() {
  begin harfbuzz
  fetch harfbuzz
  {
    run "$host-g++-posix" -O2 -std=c++11 -fno-exceptions -fno-rtti -fno-threadsafe-statics \
      -c "$src/src/harfbuzz-subset.cc" -o "$work/build/harfbuzz-subset.o"
    run "$ar" rcs "$stage/lib/libharfbuzz-subset.a" "$work/build/harfbuzz-subset.o"
  } &
  harfbuzz_job=$!
  mkdir -p "$stage/include/harfbuzz"
  cp "$src"/src/hb.h "$src"/src/hb-*.h "$stage/include/harfbuzz/"
  # The same names as Debian's: harfbuzz-subset.pc brings the whole library.
  pc harfbuzz-subset "$(sed -n "s/^  version: '\([^']*\)'.*/\1/p" "$src/meson.build" | head -n 1)" \
    '-L${libdir} -lharfbuzz-subset' '-I${includedir}/harfbuzz'
}

# Header-only: Debian's own headers and CMake package files, as installed.
nlohmann_json() {
  begin nlohmann_json
  cp -r /usr/include/nlohmann "$stage/include/"
  mkdir -p "$stage/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
  mkdir -p "$stage/share/pkgconfig"
  sed "s|^Cflags: .*|Cflags: -I$stage/include|" /usr/share/pkgconfig/nlohmann_json.pc \
    >"$stage/share/pkgconfig/nlohmann_json.pc"
}

# Debian installs httplib.h split in two, its code in libcpp-httplib.so; the
# source package's httplib.h is the whole library, used header-only, without
# TLS or compression.
httplib() {
  begin cpp-httplib
  fetch cpp-httplib
  cp "$src/httplib.h" "$stage/include/"
  pc cpp-httplib "$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$src/httplib.h")" \
    '-lws2_32 -lcrypt32' '-I${includedir} -D_WIN32_WINNT=0x0A00'
}

enable_sources
harfbuzz
zlib
minizip
png
jpeg
gif
expat
hpdf
xlsxwriter
fmt
sqlite
nlohmann_json
httplib
log=$work/logs/harfbuzz.log
say "waiting for harfbuzz"
wait "$harfbuzz_job"

# A library installed somewhere else would otherwise only show up in the program's build.
log=$work/logs/check.log
for lib in z minizip png16 jpeg gif expat hpdf xlsxwriter fmt sqlite3 harfbuzz-subset; do
  [ -f "$stage/lib/lib$lib.a" ] || { echo "lib$lib.a is missing from $stage/lib" >"$log"; exit 1; }
done

# Windows programs and manuals the libraries install are of no use here.
rm -rf "$stage/bin" "$stage/share/man" "$stage/share/doc"
# Installed files name the stage; point them at the final prefix before the rename.
grep -rlIZ --fixed-strings "$stage" "$stage" | xargs -0 -r sed -i "s|$stage|$prefix|g"
echo "$versions" >"$stage/linux-versions.txt"
mv "$stage" "$prefix"
date -u +%FT%TZ >"$stamp"
say "built $prefix in $((SECONDS - started)) s"
echo "$prefix" >&3
