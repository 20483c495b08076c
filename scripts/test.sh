#!/usr/bin/env bash
# The test command: every stage below in turn, each recorded with its outcome, the
# number of tests it ran and its time; the last lines are a table of the stages and
# one line saying whether all passed.
#
# The code's habits (formatting, ESLint, clang-tidy, the shape checks) run at low
# priority beside the rest. Everything is built with AddressSanitizer and
# UndefinedBehaviorSanitizer and every suite runs: the C++ suites (unit, app, pdf,
# browser mode, the window under Xvfb), the page's logic with node, the page end to
# end in Chromium, and crash trials and load over browser mode; then the Windows
# program and its suites under Wine, the setup program and the Debian package, each
# installed and removed again; then ThreadSanitizer and the fuzzers.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "TESTS FAILED: setup could not install what the build needs"; exit 1; }

log=$(mktemp)
lint_log=$(mktemp)
lint_time=$(mktemp)
trap 'rm -f "$log" "$lint_log" "$lint_time"' EXIT

failed=0
summary=() # the closing line's parts
table=()   # one row per stage: label, outcome, tests, time

# The number of tests a runner's output in $log reports, as that runner prints it.
count_tests() {
  case $1 in
    ctest) grep -oE 'out of [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' ;;
    node) grep -oE '^# pass [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' ;;
    gtest) grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$' | awk '{ n += $1 } END { if (NR) print n }' ;;
    fuzz) grep -oE '^FUZZ PASSED: [0-9]+' "$log" | grep -oE '[0-9]+' ;;
  esac
}

# The number of failed tests in $log, when the runner says it.
count_failures() {
  case $1 in
    ctest) grep -oE '[0-9]+ tests failed out of' "$log" | grep -oE '^[0-9]+' ;;
    node) grep -oE '^# fail [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' ;;
  esac
}

# Records a stage that has run: label, outcome (0 passed), kind of runner, seconds.
record() {
  local label=$1 status=$2 kind=$3 seconds=$4 count
  if ((status == 0)); then
    count=$(count_tests "$kind")
    table+=("$label|passed|${count:--}|$seconds")
    summary+=("${count:+$count }$label")
  else
    count=$(count_failures "$kind")
    # The setup program's and the package's checks say why they failed in one line.
    local why
    why=$(sed -n 's/^\(INSTALLER\|DEB\|FUZZ\) FAILED: //p' "$log" | head -n 1)
    local shown=${count:+$count failed}
    table+=("$label|FAILED|${shown:--}|$seconds")
    summary+=("$label FAILED${count:+ ($count failed)}${why:+ ($why)}")
    failed=1
  fi
}

# stage LABEL KIND COMMAND...: runs the command with its output shown and kept in $log,
# and records it. KIND says how its runner counts tests: ctest, node, gtest, fuzz, or -
# for a stage that runs no tests of its own (a build). Returns the command's status.
stage() {
  local label=$1 kind=$2 start=$SECONDS status
  shift 2
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  record "$label" "$status" "$kind" $((SECONDS - start))
  return "$status"
}

# A stage that cannot run because what it needs failed before it.
skipped() {
  table+=("$1|skipped|-|0")
  summary+=("$1 skipped")
  failed=1
}

# The code's habits keep a core busy for minutes, so they run beside the stages
# below at the lowest priority, on the time their builds and browsers leave idle;
# their outcome is taken before ThreadSanitizer.
(
  start=$SECONDS
  nice -n 19 bash scripts/lint.sh >"$lint_log" 2>&1
  status=$?
  echo $((SECONDS - start)) >"$lint_time"
  exit "$status"
) &
lint_pid=$!

# Linux: the sanitizer build and every suite over it. The stress suite kills the
# program in the middle of large writes and puts 32 clients on it at once.
if stage "AddressSanitizer build" - bash -c 'cmake --preset asan >/dev/null && cmake --build --preset asan'; then
  stage "C++ tests (unit, app, pdf, browser mode, window)" ctest ctest --preset asan -j "$(nproc)"
  stage "page tests" node node --test tests/page/
  stage "e2e tests" node node --test tests/e2e/
  stage "stress tests" node node --test tests/stress/
else
  for s in "C++ tests" "page tests" "e2e tests" "stress tests"; do skipped "$s"; done
fi

# Windows: the libraries for the target (built once per recipe and kept in ~/.cache), the
# C++ suites cross-built and run under Wine (the window against a test runtime of
# WebView2), the page journeys and the crash trials against the Windows program in
# browser mode, the window giving way to browser mode where no WebView2 Runtime is
# installed, then the setup program, installed, upgraded and removed. Wine keeps one
# server for the suites, and one virtual display serves the stage.
export WINEPREFIX="$PWD/build/windows-tests/wineprefix"
# The journeys that reach files, pictures, downloads and the disk; those that only
# check the page's own drawing (axe-core, the analysis view) or the page over logic
# the suites above already run under Wine (the sheet preview, the year end) run once,
# on Linux.
wine_journeys=()
for journey in tests/e2e/*.test.mjs; do
  case $journey in */accessibility.test.mjs | */analysis.test.mjs | */sheet_preview.test.mjs | */year_end.test.mjs) continue ;; esac
  wine_journeys+=("$journey")
done
windows_build() {
  local deps
  deps=$(bash scripts/windows-deps.sh) && RURO_WINDOWS_DEPS="$deps" cmake --preset windows-tests >/dev/null &&
    cmake --build --preset windows-tests
}
# A node suite against the Windows program.
wine_node() { RURO_BIN=build/windows-tests/radaruv-ruro.exe node --test "$@"; }
if stage "Windows build" - windows_build; then
  # The prefix is made before any test runs: programs started while Wine is still
  # making it can hang at their exit. One suite at a time, as each starts many threads.
  # Without a display, as a server would run: browser mode then opens no console window.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  tests/windows/wine.sh wineboot --init
  stage "C++ suites under Wine" ctest ctest --preset windows-tests -E '^window_test$'
  stage "e2e tests under Wine" node wine_node "${wine_journeys[@]}"
  stage "crash tests under Wine" node wine_node tests/stress/crash.test.mjs
  wineserver -k || true

  # The window's suites on a virtual display. Wine's desktop takes the display of the
  # program that starts it, so the server starts again once the display is there.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$display_file")"
  wineserver -p
  tests/windows/wine.sh wineboot --init
  stage "window suite under Wine" ctest ctest --preset windows-tests -R '^window_test$'
  stage "web-view fallback tests under Wine" node wine_node tests/windows/
  wineserver -k || true
  kill "$xvfb_pid" 2>/dev/null
  unset DISPLAY
  rm -f "$display_file"

  # The setup program, made from the suites' build of the program (the release one is
  # made the same way by scripts/windows.sh), installed in a Wine prefix of its own.
  stage "setup program under Wine" - bash tests/windows/installer_test.sh build/windows-tests
else
  for s in "C++ suites under Wine" "e2e tests under Wine" "crash tests under Wine" "window suite under Wine" \
    "web-view fallback tests under Wine" "setup program under Wine"; do skipped "$s"; done
fi

# The Debian package: made from a release tree with CPack, checked with lintian,
# installed with apt, its window started, then removed (the user's data stays).
debian_package() {
  local deb
  deb=$(bash scripts/deb.sh | tail -n 1) && bash tests/packages/deb_test.sh "$deb"
}
if stage "Debian package" - debian_package; then
  summary[-1]="Debian package ($(sed -n 's/^DEB SIZE: //p' "$log"))"
fi

wait "$lint_pid"
lint_status=$?
: >"$log"
echo "lint (formatting, ESLint, clang-tidy, shape):"
cat "$lint_log" | tee "$log" >/dev/null
cat "$lint_log"
record "lint (formatting, ESLint, clang-tidy, shape)" "$lint_status" - "$(cat "$lint_time")"

# ThreadSanitizer over the code that runs in parallel: calls through the bridge from
# many threads, report cards drawn ahead for a ZIP and pictures decoded on every core,
# and browser mode (the real program and its server threads). Reports go to files,
# since the browser tests hold the program's own output; any report fails the stage.
tsan_reports=$(mktemp -d)
tsan_tests() {
  local options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp log_path=$tsan_reports/report"
  local status=0 binary filter
  for run in "app/app_parallel_test *" \
    "pdf/pdf_layout_test ReportCardPictureTest.*" \
    "browser/browser_test *"; do
    read -r binary filter <<<"$run"
    TSAN_OPTIONS="$options" "build/tsan/tests/$binary" --gtest_filter="$filter" || status=1
  done
  if compgen -G "$tsan_reports/report.*" >/dev/null; then
    cat "$tsan_reports"/report.*
    echo "ThreadSanitizer: $(compgen -G "$tsan_reports/report.*" | wc -l) reports"
    status=1
  fi
  return "$status"
}
if stage "ThreadSanitizer build" - bash -c 'cmake --preset tsan >/dev/null && cmake --build --preset tsan'; then
  stage "ThreadSanitizer tests (bridge, exports, pictures, browser mode)" gtest tsan_tests
else
  skipped "ThreadSanitizer tests"
fi
rm -rf "$tsan_reports"

# Fuzzing: every libFuzzer target for 30 s from its seed corpus, in its own clang build.
stage "fuzz targets, 30 s each" fuzz bash scripts/fuzz.sh 30

echo
printf '%-66s %-8s %9s %8s\n' "stage" "outcome" "tests" "time"
for row in "${table[@]}"; do
  IFS='|' read -r label outcome count seconds <<<"$row"
  printf '%-66s %-8s %9s %5d:%02d\n' "$label" "$outcome" "$count" $((seconds / 60)) $((seconds % 60))
done
printf '%-66s %-8s %9s %5d:%02d\n' "total" "" "" $((SECONDS / 60)) $((SECONDS % 60))
echo

joined=$(printf '%s, ' "${summary[@]}")
joined=${joined%, }
if ((failed)); then
  echo "TESTS FAILED: $joined"
  exit 1
fi
echo "ALL TESTS PASSED: $joined"
