#!/usr/bin/env bash
# Starts the program's window under Xvfb and checks that the page finishes its
# start-up through the native bridge and the program exits cleanly; and that a
# start-up failure ends the run with its message and a failure status.
set -uo pipefail
program=$1
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: skipped"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export GSETTINGS_BACKEND=memory ASAN_OPTIONS=detect_leaks=0 NO_AT_BRIDGE=1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# One window run: status, standard output and standard error into $tmp/run.*.
run_window() {
  timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" "$program" --exit-when-ready "$@" \
    >"$tmp/run.out" 2>"$tmp/run.err"
  echo $? >"$tmp/run.status"
}

# A fresh data folder: created with its database, and the page reports ready.
run_window --data-dir "$tmp/data"
[ "$(cat "$tmp/run.status")" = 0 ] || fail "fresh start exited $(cat "$tmp/run.status"): $(cat "$tmp/run.err")"
[ "$(cat "$tmp/run.out")" = ready ] || fail "fresh start printed '$(cat "$tmp/run.out")', not 'ready'"
[ -f "$tmp/data/radaruv-ruro.db" ] || fail "no database in the data folder"

# A second start on the same folder works the same.
run_window --data-dir "$tmp/data"
[ "$(cat "$tmp/run.status")" = 0 ] && [ "$(cat "$tmp/run.out")" = ready ] ||
  fail "second start: status $(cat "$tmp/run.status"), output '$(cat "$tmp/run.out")': $(cat "$tmp/run.err")"

# The page cannot read its settings (a damaged table): no "ready", the page's error, status 1.
sqlite3 "$tmp/data/radaruv-ruro.db" \
  "DROP TABLE stanine_bands; CREATE VIEW stanine_bands AS SELECT 1 AS unused;" || fail "could not damage the database"
run_window --data-dir "$tmp/data"
[ "$(cat "$tmp/run.status")" = 1 ] || fail "damaged settings exited $(cat "$tmp/run.status")"
grep -q "^Error: the page could not start: load stanine bands: no such column: cum_percent" "$tmp/run.err" ||
  fail "damaged settings: the page's error is missing from: $(cat "$tmp/run.err")"
grep -q ready "$tmp/run.out" && fail "damaged settings still reported ready"

# A data folder that cannot be made: the message, status 1, and never "ready".
echo "not a folder" >"$tmp/plain-file"
run_window --data-dir "$tmp/plain-file/data"
[ "$(cat "$tmp/run.status")" = 1 ] || fail "bad data folder exited $(cat "$tmp/run.status")"
grep -q "^radaruv Ruro: could not create app data folder \"$tmp/plain-file/data\": " "$tmp/run.err" ||
  fail "bad data folder: message missing from: $(cat "$tmp/run.err")"
grep -q ready "$tmp/run.out" && fail "bad data folder still reported ready"

if ((failed)); then exit 1; fi
echo "window: 4 runs passed"
