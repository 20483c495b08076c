#!/usr/bin/env bash
# Fuzzes every libFuzzer target for SECONDS each: builds the fuzz preset (clang,
# ASan + UBSan), then runs the targets as many at a time as there are cores, each
# from a scratch copy of its committed seed corpus (tests/fuzz/corpus/<target>),
# which is never written to. A crash, leak, hang, out-of-memory or broken check is a
# finding: its input is kept under build/fuzz-findings/<target>/ and the script fails
# naming it. The last line sums up the run.
#   bash scripts/fuzz.sh 30      # the test command's stage
#   bash scripts/fuzz.sh 600     # a longer hunt
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

seconds=${1:-}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bash scripts/fuzz.sh SECONDS (how long to run each target)" >&2
  exit 2
fi

# Each target with the dictionary it mutates with.
targets=(score_sheet attendance_sheet picture bridge workbook)
declare -A dict=([score_sheet]=sheet [attendance_sheet]=sheet [picture]=picture [bridge]=bridge [workbook]=workbook)

if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz; }; then
  echo "FUZZ FAILED: the fuzz build failed"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=$PWD/build/fuzz-findings

# One target: its corpus copy, its log and, at the end, its exit status.
run() {
  local t=$1
  cp -r "tests/fuzz/corpus/$t" "$work/$t"
  mkdir -p "$findings/$t"
  # -timeout: an input running this long is a hang. The process's own exit status
  # tells a finding apart from a clean end of the time.
  build/fuzz/tests/fuzz/"$t"_fuzz "$work/$t" -dict="tests/fuzz/${dict[$t]}.dict" \
    -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$findings/$t/" </dev/null >"$work/$t.log" 2>&1
  echo $? >"$work/$t.rc"
}

parallel=$(nproc)
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n; done
  echo "fuzz: $t for ${seconds}s"
  run "$t" &
done
wait

failed=0
total=0
for t in "${targets[@]}"; do
  log=$work/$t.log
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  rate=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo 0)
  # The last status line: "#N DONE cov: C ft: F corp: K/Sb ...".
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+' <<<"$status" | grep -oE '[0-9]+' || echo ?)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$status" | grep -oE '[0-9]+' || echo ?)
  corp=$(grep -oE 'corp: [0-9]+' <<<"$status" | grep -oE '[0-9]+' || echo ?)
  total=$((total + runs))
  if [ "$(cat "$work/$t.rc")" = 0 ]; then
    echo "fuzz: $t: $runs runs ($rate/s), cov $cov, ft $ft, corpus $corp inputs, no findings"
  else
    failed=1
    input=$(grep -oE 'Test unit written to [^ ]+' "$log" | tail -n 1 | sed 's/^Test unit written to //')
    echo "fuzz: $t: FINDING after $runs runs; its input: ${input:-(none written; see the log below)}"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ALARM|==[0-9]+== ERROR)' "$log" | head -n 5
    echo "--- the end of $t's log:"
    tail -n 40 "$log"
    echo "--- replay: build/fuzz/tests/fuzz/${t}_fuzz ${input:-<input>}"
  fi
done

if ((failed)); then
  echo "FUZZ FAILED: findings, inputs kept under $findings/"
  exit 1
fi
echo "FUZZ PASSED: ${#targets[@]} targets, ${seconds}s each, $total runs, no findings"
