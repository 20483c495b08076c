#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test suite; the last line says whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "TESTS FAILED: setup could not install what the build needs"; exit 1; }

summary=()
failed=0

if cmake --preset asan >/dev/null && cmake --build --preset asan; then
  log=$(mktemp)
  if ctest --preset asan -j "$(nproc)" 2>&1 | tee "$log"; then
    summary+=("$(grep -oE 'out of [0-9]+' "$log" | grep -oE '[0-9]+') tests of the unit, app, pdf and browser suites passed")
  else
    summary+=("$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" || echo 'some tests failed')")
    failed=1
  fi
  rm -f "$log"
else
  summary+=("build FAILED")
  failed=1
fi

if ((failed)); then
  echo "TESTS FAILED: ${summary[*]}"
  exit 1
fi
echo "ALL TESTS PASSED: ${summary[*]}"
