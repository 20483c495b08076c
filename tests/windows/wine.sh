#!/usr/bin/env bash
# Runs a Windows program of the test suites under Wine: the prefix of the build
# tree (WINEPREFIX, set by the test preset), no Mono or Gecko prompt, no chatter.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names the suites prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec wine "$@"
