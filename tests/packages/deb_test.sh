#!/usr/bin/env bash
# Checks the Debian package as a school gets it: lintian finds no error, the package
# holds the program, its menu entry, icons and copyright with Debian's owners and
# modes, and names the libraries it needs; apt installs it, the installed program
# opens its window, and apt's remove takes the program but leaves the user's data.
# Usage: deb_test.sh PATH.deb (run as root: it installs and removes the package).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] && [ -f "$1" ] || { echo "DEB FAILED: usage: $0 PATH.deb"; exit 1; }
deb=$(realpath "$1")
name=radaruv-ruro
export DEBIAN_FRONTEND=noninteractive

tmp=$(mktemp -d)
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ]; }
# Known to dpkg in any state, even half-installed or only its configuration left.
known() { dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qv '^not-installed$'; }
# A failed run must not leave the package on the machine.
cleanup() {
  if known; then apt-get purge -y -qq "$name" >/dev/null 2>&1 || echo "could not remove $name"; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "DEB FAILED: $*"; exit 1; }

for tool in lintian dpkg-deb; do
  command -v "$tool" >/dev/null || apt-get install -y -qq --no-install-recommends "$tool" >/dev/null ||
    fail "$tool is missing and could not be installed"
done

version=$(dpkg-deb -f "$deb" Version) || fail "dpkg-deb cannot read $deb"
echo "DEB SIZE: $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"

# lintian: warnings may stay, errors may not.
lintian "$deb" >"$tmp/lintian" 2>&1
lintian_status=$?
cat "$tmp/lintian"
grep -q '^E:' "$tmp/lintian" && fail "lintian: $(grep '^E:' "$tmp/lintian" | head -n 1)"
[ "$lintian_status" = 0 ] || fail "lintian exited $lintian_status"

# The files: the program, its menu entry, every icon the source has, the copyright and changelog.
dpkg-deb -c "$deb" >"$tmp/contents" || fail "dpkg-deb cannot list $deb"
has() { awk -v p="./$1" '$6 == p { found = 1 } END { exit !found }' "$tmp/contents"; }
wanted=(usr/bin/$name usr/share/applications/$name.desktop
  usr/share/doc/$name/copyright usr/share/doc/$name/changelog.gz)
while IFS= read -r icon; do wanted+=("usr/share/icons/hicolor/${icon#"$root/desktop/icons/hicolor/"}"); done \
  < <(find "$root/desktop/icons/hicolor" -type f | sort)
printf '%s\n' "${wanted[@]}" | grep -q '/256x256/apps/' && printf '%s\n' "${wanted[@]}" | grep -q '/scalable/apps/' ||
  fail "the source's icons were not found under $root/desktop/icons/hicolor"
for path in "${wanted[@]}"; do has "$path" || fail "the package lacks $path"; done

# dpkg installs the modes it is given: directories and the program 0755, other files 0644, all root's.
bad=$(awk '$2 != "root/root" { print $6 " owned by " $2; next }
  $1 ~ /^d/ && $1 != "drwxr-xr-x" { print $6 " is " $1 }
  $1 ~ /^-/ && $1 != ($6 ~ /^\.\/usr\/bin\// ? "-rwxr-xr-x" : "-rw-r--r--") { print $6 " is " $1 }' "$tmp/contents")
[ -z "$bad" ] || fail "wrong owner or mode: $(echo "$bad" | head -n 3 | paste -sd ';')"

# The changelog is the one for this version, compressed as Debian wants.
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/changelog.gz" >"$tmp/changelog.gz" ||
  fail "cannot extract the changelog"
head -n 1 < <(gzip -dc "$tmp/changelog.gz") | grep -q "^$name ($version) " ||
  fail "the changelog does not start with version $version: $(gzip -dc "$tmp/changelog.gz" | head -n 1)"

# The libraries the program links, as found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in 'libwebkit2gtk-4\.1-[0-9]+' 'libsqlite3-[0-9]+'; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends names no $lib: $depends"
done

# A leftover from an earlier failed run would hide what this install does.
if known; then apt-get purge -y -qq "$name" >/dev/null || fail "could not remove the earlier $name"; fi
apt-get install -y -qq "$deb" >"$tmp/install" 2>&1 || fail "apt-get install: $(tail -n 5 "$tmp/install")"
installed || fail "apt-get install left $name not installed"

out=$(/usr/bin/$name --version 2>&1)
[ "$out" = "radaruv Ruro $version" ] || fail "--version printed '$out', not 'radaruv Ruro $version'"

# The installed window starts and its page reports ready; it keeps its data in the
# user's folder, here a throwaway home's, with a file the user made beside it.
home=$tmp/home
data=$home/.config/$name
mkdir -p "$data"
echo "Basic 6 term 2 scores" >"$data/kept-by-remove.txt"
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/$name --exit-when-ready --data-dir "$data" \
  >"$tmp/run.out" 2>"$tmp/run.err"
status=$?
[ "$status" = 0 ] && [ "$(cat "$tmp/run.out")" = ready ] ||
  fail "the installed window: status $status, output '$(cat "$tmp/run.out")': $(tail -n 5 "$tmp/run.err")"
[ -f "$data/$name.db" ] || fail "the installed program made no database in $data"

entry=/usr/share/applications/$name.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
if command -v desktop-file-validate >/dev/null; then
  problems=$(desktop-file-validate "$entry" 2>&1 | grep -v ': hint: ')
  [ -z "$problems" ] || fail "desktop-file-validate: $problems"
fi

# Removal takes the package's files and none of the user's.
sums=$(cd "$data" && sha256sum "$name.db" kept-by-remove.txt)
apt-get remove -y -qq "$name" >"$tmp/remove" 2>&1 || fail "apt-get remove: $(tail -n 5 "$tmp/remove")"
[ ! -e /usr/bin/$name ] || fail "apt-get remove left /usr/bin/$name"
[ ! -e "$entry" ] || fail "apt-get remove left $entry"
[ "$(cd "$data" 2>/dev/null && sha256sum "$name.db" kept-by-remove.txt 2>&1)" = "$sums" ] ||
  fail "apt-get remove changed the user's data in $data"

echo "DEB PASSED"
