#!/usr/bin/env bash
# Runs the setup program under Wine the way a school uses it: a silent install, the
# program started from where it went, a silent uninstall that keeps the school's data,
# and an upgrade from an older version (into the folder that version was put in, while
# the old program is still running at first).
# Usage: installer_test.sh INPUT_DIR [VERSION]
#   INPUT_DIR holds radaruv-ruro.exe and WebView2Loader.dll; VERSION (default 0.1.0) is
#   the one the exe reports. Everything goes to build/installer/test, a fresh Wine prefix
#   and home of its own included, so no shortcut reaches the real desktop.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
(($# >= 1)) || { echo "usage: $0 INPUT_DIR [VERSION]" >&2; exit 2; }
input=$(cd "$1" && pwd) || { echo "INSTALLER FAILED: no folder $1"; exit 1; }
version=${2:-0.1.0}
old_version=0.0.9
work=$root/build/installer/test

export WINEPREFIX=$work/wineprefix HOME=$work/home
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\radaruv-ruro'
server_pid=
passed=0

# A failed run keeps its prefix to look into; a passed one frees its 700 MB.
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  ((passed)) && rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
fail() { echo "INSTALLER FAILED: $*"; exit 1; }

# A hung setup program (say, a dialog in a silent run) must not hang the suite.
win() { timeout 300 wine "$@"; }
win_echo() { win cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# reg prints "    Name    REG_TYPE    value" with CRLF line ends.
reg_value() {
  win reg query "$uninst_key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -nE "s/^ +$1 +REG_[A-Z_]+ +(.*)$/\1/p"
}
has_key() { win reg query "$uninst_key" >/dev/null 2>&1; }
# The uninstaller copies itself to the temp folder and returns at once, as it does when
# Apps & features starts it; its last step drops the uninstall key.
wait_uninstalled() {
  for _ in $(seq 300); do
    { [ -e "$1" ] || has_key; } || return 0
    sleep 0.2
  done
  return 1
}

for f in radaruv-ruro.exe WebView2Loader.dll; do
  [ -f "$input/$f" ] || fail "$input/$f is missing"
done

# A stale server of an earlier run would keep the old prefix alive.
[ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
rm -rf "$work"
mkdir -p "$work/old-input" "$HOME/Desktop" "$WINEPREFIX"

# The older version: the same program plus a file only it ships.
cp "$input/radaruv-ruro.exe" "$input/WebView2Loader.dll" "$work/old-input/"
echo "shipped by $old_version only" >"$work/old-input/old-only.txt"
old_setup=$(INSTALLER_OUT_DIR=$work bash "$root/scripts/installer.sh" "$work/old-input" "$old_version" \
  -DEXTRA_FILE=old-only.txt 2>"$work/makensis-old.log" | tail -n 1)
[ -f "$old_setup" ] || { cat "$work/makensis-old.log"; fail "could not build the $old_version setup program"; }
setup=$(INSTALLER_OUT_DIR=$work bash "$root/scripts/installer.sh" "$input" "$version" 2>"$work/makensis.log" | tail -n 1)
[ -f "$setup" ] || { cat "$work/makensis.log"; fail "could not build the $version setup program"; }

# Programs started while Wine is still making the prefix can hang at their exit.
wineserver -p
win wineboot --init >/dev/null 2>&1 || fail "wineboot --init failed"

local_win=$(win_echo '%LOCALAPPDATA%')
appdata_win=$(win_echo '%APPDATA%')
profile_win=$(win_echo '%USERPROFILE%')
[ -n "$local_win" ] && [ "$local_win" != '%LOCALAPPDATA%' ] || fail "Wine gives no %LOCALAPPDATA%"
dir_win="$local_win\\Programs\\radaruv Ruro"
dir=$(unix_path "$dir_win")
start_lnk=$(unix_path "$appdata_win\\Microsoft\\Windows\\Start Menu\\Programs\\radaruv Ruro.lnk")
desktop_lnk=$(unix_path "$profile_win\\Desktop\\radaruv Ruro.lnk")
data=$(unix_path "$appdata_win\\radaruv-ruro")
cache=$(unix_path "$local_win\\radaruv-ruro")
[ -n "$dir" ] && [ -n "$start_lnk" ] && [ -n "$data" ] || fail "winepath cannot map the prefix's folders"

reports_version() {
  win "$1\\radaruv-ruro.exe" --version >"$work/version.txt" 2>/dev/null
  [ "$(tr -d '\r' <"$work/version.txt")" = "radaruv Ruro $version" ] ||
    fail "$1\\radaruv-ruro.exe --version said '$(tr -d '\r' <"$work/version.txt")'"
}

# (a) A fresh silent install lands per user, with shortcuts and an Apps & features entry.
win "$setup" /S || fail "silent install exited with $?"
for f in radaruv-ruro.exe WebView2Loader.dll; do
  cmp -s "$input/$f" "$dir/$f" || fail "$f is not installed as built in $dir"
done
[ -f "$dir/uninstall.exe" ] || fail "no uninstall.exe in $dir"
if compgen -G "$input/nuget/microsoft.web.webview2/*/LICENSE.txt" >/dev/null; then
  [ -s "$dir/WebView2Loader-LICENSE.txt" ] || fail "the WebView2 loader's license is not installed"
fi
[ -f "$start_lnk" ] || fail "no Start-menu shortcut $start_lnk"
[ -f "$desktop_lnk" ] || fail "no desktop shortcut (on by default)"
[ "$(reg_value DisplayName)" = "radaruv Ruro" ] || fail "DisplayName is '$(reg_value DisplayName)'"
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(reg_value DisplayVersion)'"
[ "$(reg_value Publisher)" = "radaruv" ] || fail "Publisher is '$(reg_value Publisher)'"
[ "$(reg_value InstallLocation)" = "$dir_win" ] || fail "InstallLocation is '$(reg_value InstallLocation)'"
[ "$(reg_value UninstallString)" = "\"$dir_win\\uninstall.exe\"" ] ||
  fail "UninstallString is '$(reg_value UninstallString)'"
[ "$(reg_value QuietUninstallString)" = "\"$dir_win\\uninstall.exe\" /S" ] ||
  fail "QuietUninstallString is '$(reg_value QuietUninstallString)'"
size_kb=$(($(reg_value EstimatedSize)))
exe_kb=$(($(stat -c %s "$input/radaruv-ruro.exe") / 1024))
((size_kb >= exe_kb)) || fail "EstimatedSize is $size_kb KB, less than the program's $exe_kb KB"
reports_version "$dir_win"

# (b) Uninstalling removes the program but not the school's data nor what else lives
# beside the web view's cache.
mkdir -p "$data" "$cache/WebView2/EBWebView"
echo "school data" >"$data/radaruv-ruro.db"
echo "cache" >"$cache/WebView2/EBWebView/Cookies"
echo "not a cache" >"$cache/keep.txt"
win "$dir_win\\uninstall.exe" /S || fail "silent uninstall exited with $?"
wait_uninstalled "$dir" || fail "the program folder or the uninstall key is still there after the uninstall"
[ ! -e "$start_lnk" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop_lnk" ] || fail "the desktop shortcut is still there"
[ "$(cat "$data/radaruv-ruro.db" 2>/dev/null)" = "school data" ] || fail "the uninstall touched the school's data"
[ -f "$cache/keep.txt" ] || fail "the uninstall removed more than the web view's cache"
[ ! -e "$cache/WebView2" ] || fail "the web view's cache is still there"

# (c) An upgrade goes where the older version was put, and its own uninstaller takes
# away what only it shipped. The school had removed the desktop shortcut: it stays away.
old_win="$local_win\\School Apps\\Ruro"
old=$(unix_path "$old_win")
# NSIS reads /D= unquoted to the end of the line, and wine would quote a path with a
# space: cmd passes the line as written, so the setup program goes where cmd finds it.
cp "$old_setup" "$WINEPREFIX/drive_c/ruro-old-setup.exe"
win cmd /c "C:\\ruro-old-setup.exe /S /D=$old_win" || fail "silent install of $old_version exited with $?"
[ -f "$old/old-only.txt" ] || fail "the $old_version setup program did not install old-only.txt"
rm -f "$desktop_lnk"

# A running program holds its exe: a silent upgrade then gives up and changes nothing.
wine "$old_win\\radaruv-ruro.exe" --serve --port 0 --data-dir "$local_win\\Temp\\ruro-running" \
  >"$work/serve.txt" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  grep -q 'http://' "$work/serve.txt" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.2
done
grep -q 'http://' "$work/serve.txt" || fail "the $old_version program did not start: $(tr -d '\r' <"$work/serve.txt")"
win "$setup" /S
status=$?
((status == 2)) || fail "the upgrade over a running program exited with $status, expected 2"
[ "$(reg_value DisplayVersion)" = "$old_version" ] || fail "the refused upgrade changed the entry to '$(reg_value DisplayVersion)'"
[ -f "$old/old-only.txt" ] && [ -f "$old/uninstall.exe" ] || fail "the refused upgrade removed files"
kill "$server_pid"
wait "$server_pid" 2>/dev/null
server_pid=

win "$setup" /S || fail "silent upgrade exited with $?"
[ "$(reg_value DisplayVersion)" = "$version" ] || fail "after the upgrade DisplayVersion is '$(reg_value DisplayVersion)'"
[ "$(reg_value InstallLocation)" = "$old_win" ] || fail "the upgrade went to '$(reg_value InstallLocation)', not $old_win"
cmp -s "$input/radaruv-ruro.exe" "$old/radaruv-ruro.exe" || fail "the upgrade did not put the program in $old"
[ -f "$old/uninstall.exe" ] || fail "no uninstall.exe after the upgrade"
[ ! -e "$old/old-only.txt" ] || fail "old-only.txt of $old_version is still there after the upgrade"
[ ! -e "$dir" ] || fail "the upgrade also installed into the default folder"
entries=$(win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
  grep -cE '^ +DisplayName +REG_SZ +radaruv Ruro$')
((entries == 1)) || fail "Apps & features lists radaruv Ruro $entries times"
[ -f "$start_lnk" ] || fail "no Start-menu shortcut after the upgrade"
[ ! -e "$desktop_lnk" ] || fail "the upgrade brought back the desktop shortcut the school had removed"
reports_version "$old_win"

# Apps & features runs the QuietUninstallString.
quiet=$(reg_value QuietUninstallString)
[[ $quiet =~ ^\"(.*)\"\ /S$ ]] || fail "QuietUninstallString is '$quiet'"
win "${BASH_REMATCH[1]}" /S || fail "silent uninstall after the upgrade exited with $?"
wait_uninstalled "$old" || fail "$old or the uninstall key is still there after the uninstall"
[ ! -e "$start_lnk" ] || fail "the Start-menu shortcut is still there after the last uninstall"
[ -f "$data/radaruv-ruro.db" ] || fail "the last uninstall removed the school's data"

echo "INSTALLER SIZE: $(stat -c %s "$setup") bytes, installed $size_kb KB"
echo "INSTALLER PASSED"
passed=1
