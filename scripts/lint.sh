#!/usr/bin/env bash
# The code's habits: C++ formatted as .clang-format says, the page and its tests
# clean under ESLint, the page's imports in layers without a circle, minizip's and
# libharu's private headers each in its one module, each folder of src using only
# the folders below it, and clang-tidy's checks of .clang-tidy clean on src/.
# Prints what is wrong and exits non-zero when anything is.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=0

mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')
if ! clang-format --dry-run --Werror "${cxx[@]}"; then
  echo "lint: clang-format would change the files above (clang-format -i FILE)"
  failed=1
fi

if ! npx --no-install eslint .; then
  echo "lint: ESLint found the problems above"
  failed=1
fi

# The page's imports run downward, from main.js through the shell and the views to
# the shared helpers, and never in a circle.
if ! node scripts/check_page_imports.mjs; then
  echo "lint: the page's imports above break its layers"
  failed=1
fi

# A library's own headers stay in the one module that wraps it: minizip in
# src/archive, libharu's private headers (all but hpdf.h) in the pdf file that embeds
# pictures and fonts. The tests may still build archives by hand.
only_in() { # header pattern, the files allowed to include it
  local found
  found=$(git grep -lE "^#include <($1)" -- src bench | grep -vxE "$2")
  if [ -n "$found" ]; then
    echo "lint: <$1> is included outside $2:" $found
    failed=1
  fi
}
only_in 'minizip/' 'src/archive/[a-z_]+\.cpp'
only_in 'hpdf_[a-z_]+\.h' 'src/pdf/embed\.cpp'

# Calls only go down: each folder of src includes its own headers, the error library's
# and those of the folders its entry names (the README's Layout table says the same).
declare -A may_use=(
  [shell]="app platform base"
  [app]="analysis archive base importer models pdf platform promotion store summary workbook"
  [pdf]="analysis models base platform"
  [store]="models base platform"
  [workbook]="importer archive base platform"
  [importer]="base"
  [analysis]="summary grading models base"
  [summary]="grading models"
  [grading]="models"
  [promotion]=""
  [models]="base"
  [archive]="base platform"
  [base]="platform"
  [platform]=""
  [error]=""
)
for dir in src/*/; do
  folder=$(basename "$dir")
  if [ -z "${may_use[$folder]+set}" ]; then
    echo "lint: src/$folder has no entry in the folders' table of scripts/lint.sh"
    failed=1
    continue
  fi
  for used in $(git grep -hoE '^#include "[a-z_]+/' -- "$dir" | sed -E 's/.*"([a-z_]+)\//\1/' | sort -u); do
    case " $folder error ${may_use[$folder]} " in
      *" $used "*) ;;
      *)
        echo "lint: src/$folder includes src/$used, which it may not use:" \
          $(git grep -lE "^#include \"$used/" -- "$dir")
        failed=1
        ;;
    esac
  done
done

# clang-tidy reads the compile commands of a configure-only tree. clang 16 hides
# libstdc++ 12's <expected> behind an old __cpp_concepts, so it is told the true
# value, and takes c++2b for c++23. The Windows side of the seams is left out: its
# headers are MinGW's.
tree=build/tidy
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DRURO_BUILD_TESTS=OFF -DRURO_BUILD_BENCH=OFF >/dev/null || failed=1
mapfile -t sources < <(git ls-files 'src/*.cpp' | grep -v -e '_windows\.cpp$' -e '^src/shell/windows/')
if ! printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-16 -p "$tree" --quiet \
  --extra-arg=-std=c++2b --extra-arg=-D__cpp_concepts=202002L --extra-arg=-Wno-macro-redefined 2>/dev/null; then
  echo "lint: clang-tidy found the problems above"
  failed=1
fi

exit "$failed"
