#!/usr/bin/env bash
# Installs what is missing, builds Quillon and runs every test with no display.
#   tools/test.sh              the normal build and its tests
#   tools/test.sh --sanitize   also the AddressSanitizer + UndefinedBehaviorSanitizer build and the
#                              ThreadSanitizer build, each with its tests
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen
cmake --preset default
cmake --build --preset default
ctest --preset default
if [ "${1:-}" = "--sanitize" ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan
  cmake --preset tsan
  cmake --build --preset tsan
  ctest --preset tsan
fi
