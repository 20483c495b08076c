#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test suite: the C++ suites (unit, app, pdf, browser mode, the window under
# Xvfb), the page's logic with node, and the page end to end in Chromium. The last
# line says whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "TESTS FAILED: setup could not install what the build needs"; exit 1; }

summary=()
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

if cmake --preset asan >/dev/null && cmake --build --preset asan; then
  if ctest --preset asan -j "$(nproc)" 2>&1 | tee "$log"; then
    summary+=("$(grep -oE 'out of [0-9]+' "$log" | grep -oE '[0-9]+') C++ tests (unit, app, pdf, browser mode, window)")
  else
    summary+=("$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" || echo 'some C++ tests failed')")
    failed=1
  fi

  # node's runner prints "# pass N" and "# fail N" at the end of each run.
  for suite in page e2e; do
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

joined=$(printf '%s, ' "${summary[@]}")
joined=${joined%, }
if ((failed)); then
  echo "TESTS FAILED: $joined"
  exit 1
fi
echo "ALL TESTS PASSED: $joined"
