#!/usr/bin/env bash
# Checks the code's habits (formatting, ESLint, clang-tidy) at low priority beside
# the rest, and builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test suite:
# the C++ suites (unit, app, pdf, browser mode, the window under Xvfb), the page's
# logic with node, the page end to end in Chromium, and crash trials and load over
# browser mode; then the Windows program and its suites under
# Wine, the setup program and the Debian package, each installed and removed again;
# then ThreadSanitizer and the fuzzers. The last line says whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "TESTS FAILED: setup could not install what the build needs"; exit 1; }

summary=()
failed=0
log=$(mktemp)

# The code's habits: formatting, ESLint and clang-tidy. clang-tidy keeps a core busy
# for minutes, so it runs beside the stages below at the lowest priority, on the time
# their builds and browsers leave idle; its outcome is taken before ThreadSanitizer.
lint_log=$(mktemp)
trap 'rm -f "$log" "$lint_log"' EXIT
nice -n 19 bash scripts/lint.sh >"$lint_log" 2>&1 &
lint_pid=$!

if cmake --preset asan >/dev/null && cmake --build --preset asan; then
  if ctest --preset asan -j "$(nproc)" 2>&1 | tee "$log"; then
    summary+=("$(grep -oE 'out of [0-9]+' "$log" | grep -oE '[0-9]+') C++ tests (unit, app, pdf, browser mode, window)")
  else
    summary+=("$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" || echo 'some C++ tests failed')")
    failed=1
  fi

  # node's runner prints "# pass N" and "# fail N" at the end of each run. The stress
  # suite kills the program in the middle of large writes and puts 32 clients on it at once.
  for suite in page e2e stress; do
    if node --test "tests/$suite/" 2>&1 | tee "$log"; then
      summary+=("$(grep -oE '^# pass [0-9]+' "$log" | grep -oE '[0-9]+') $suite tests")
    else
      summary+=("$(grep -oE '^# fail [0-9]+' "$log" | grep -oE '[0-9]+' || echo some) $suite tests FAILED")
      failed=1
    fi
  done
else
  summary+=("build FAILED")
  failed=1
fi

# Windows: the libraries for the target (built once per recipe and kept in ~/.cache), the
# C++ suites cross-built and run under Wine (the window against a test runtime of
# WebView2), the page journeys and the crash trials against the Windows program in
# browser mode, the window giving way to browser mode where no WebView2 Runtime is
# installed, then the setup program, installed, upgraded and removed. Wine keeps one server for the suites, and one virtual display serves the stage.
export WINEPREFIX="$PWD/build/windows-tests/wineprefix"
# ctest over the Windows suites with these arguments; label names them in the summary.
wine_ctest() {
  local label=$1
  shift
  if ctest --preset windows-tests "$@" 2>&1 | tee "$log"; then
    summary+=("$(grep -oE 'out of [0-9]+' "$log" | grep -oE '[0-9]+') $label")
  else
    summary+=("$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" || echo 'some') $label FAILED")
    failed=1
  fi
}
# A node suite against the Windows program: its label, then the tests' paths under tests/.
wine_node() {
  local label=$1
  shift
  if RURO_BIN=build/windows-tests/radaruv-ruro.exe node --test "${@/#/tests/}" 2>&1 | tee "$log"; then
    summary+=("$(grep -oE '^# pass [0-9]+' "$log" | grep -oE '[0-9]+') $label tests under Wine")
  else
    summary+=("$(grep -oE '^# fail [0-9]+' "$log" | grep -oE '[0-9]+' || echo some) $label tests under Wine FAILED")
    failed=1
  fi
}
# The journeys that reach files, pictures, downloads and the disk; those that only
# check the page's own drawing (axe-core, the analysis view) run once, on Linux.
wine_journeys=()
for journey in tests/e2e/*.test.mjs; do
  case $journey in */accessibility.test.mjs | */analysis.test.mjs) continue ;; esac
  wine_journeys+=("${journey#tests/}")
done
if deps=$(bash scripts/windows-deps.sh) && RURO_WINDOWS_DEPS="$deps" cmake --preset windows-tests >/dev/null &&
  cmake --build --preset windows-tests; then
  # The prefix is made before any test runs: programs started while Wine is still
  # making it can hang at their exit. One suite at a time, as each starts many threads.
  # Without a display, as a server would run: browser mode then opens no console window.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  tests/windows/wine.sh wineboot --init
  wine_ctest "C++ suites under Wine" -E '^window_test$'
  wine_node e2e "${wine_journeys[@]}"
  wine_node crash stress/crash.test.mjs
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
  wine_ctest "window suite under Wine" -R '^window_test$'
  wine_node web-view-fallback windows
  wineserver -k || true
  kill "$xvfb_pid" 2>/dev/null
  unset DISPLAY
  rm -f "$display_file"

  # The setup program, made from the suites' build of the program (the release one is
  # made the same way by scripts/windows.sh), installed in a Wine prefix of its own.
  if bash tests/windows/installer_test.sh build/windows-tests 2>&1 | tee "$log"; then
    summary+=("setup program under Wine")
  else
    summary+=("setup program FAILED ($(sed -n 's/^INSTALLER FAILED: //p' "$log"))")
    failed=1
  fi
else
  summary+=("Windows build FAILED")
  failed=1
fi

# The Debian package: made from a release tree with CPack, checked with lintian,
# installed with apt, its window started, then removed (the user's data stays).
: >"$log"
if deb=$(bash scripts/deb.sh | tail -n 1) && bash tests/packages/deb_test.sh "$deb" 2>&1 | tee "$log"; then
  summary+=("Debian package ($(sed -n 's/^DEB SIZE: //p' "$log"))")
else
  summary+=("Debian package FAILED ($(sed -n 's/^DEB FAILED: //p' "$log" | grep . || echo 'build or cpack failed'))")
  failed=1
fi

wait "$lint_pid"
lint_status=$?
echo "lint (formatting, ESLint, clang-tidy):"
cat "$lint_log"
if ((lint_status == 0)); then
  summary+=("formatting, ESLint and clang-tidy clean")
else
  summary+=("lint FAILED")
  failed=1
fi

# ThreadSanitizer over the code that runs in parallel: calls through the bridge from
# many threads, report cards drawn ahead for a ZIP and pictures decoded on every core,
# and browser mode (the real program and its server threads). Reports go to files,
# since the browser tests hold the program's own output; any report fails the stage.
tsan_reports=$(mktemp -d)
tsan_options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp log_path=$tsan_reports/report"
if cmake --preset tsan >/dev/null && cmake --build --preset tsan; then
  tsan_tests=0
  tsan_failed=0
  for run in "app/app_parallel_test *" \
             "pdf/pdf_layout_test ReportCardPictureTest.*" \
             "browser/browser_test *"; do
    read -r binary filter <<<"$run"
    if TSAN_OPTIONS="$tsan_options" "build/tsan/tests/$binary" --gtest_filter="$filter" 2>&1 | tee "$log"; then
      tsan_tests=$((tsan_tests + $(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$')))
    else
      tsan_failed=1
    fi
  done
  if compgen -G "$tsan_reports/report.*" >/dev/null; then
    cat "$tsan_reports"/report.*
    tsan_failed=1
  fi
  if ((tsan_failed)); then
    summary+=("ThreadSanitizer tests FAILED ($(compgen -G "$tsan_reports/report.*" | wc -l) reports)")
    failed=1
  else
    summary+=("$tsan_tests ThreadSanitizer tests (bridge, exports, pictures, browser mode)")
  fi
else
  summary+=("ThreadSanitizer build FAILED")
  failed=1
fi
rm -rf "$tsan_reports"

# Fuzzing: every libFuzzer target for 30 s from its seed corpus, in its own clang build.
if bash scripts/fuzz.sh 30 2>&1 | tee "$log"; then
  summary+=("$(grep -oE '^FUZZ PASSED: [0-9]+ targets' "$log" | grep -oE '[0-9]+') fuzz targets 30 s each")
else
  summary+=("fuzzing FAILED ($(grep -oE 'FUZZ FAILED: .*' "$log" | sed 's/^FUZZ FAILED: //'))")
  failed=1
fi

joined=$(printf '%s, ' "${summary[@]}")
joined=${joined%, }
if ((failed)); then
  echo "TESTS FAILED: $joined"
  exit 1
fi
echo "ALL TESTS PASSED: $joined"
