#!/usr/bin/env bash
# Builds the program in release mode and runs it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target radaruv-ruro
exec build/release/radaruv-ruro "$@"
