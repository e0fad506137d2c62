#!/usr/bin/env bash
# Installs what is missing, builds Quillon and starts it.
#   tools/run.sh [PATH.quillonproj ...]
set -euo pipefail
# Projects named relative to the caller's folder stay found after the change of folder below.
arguments=()
for argument in "$@"; do
    case $argument in
        /* | -*) ;;
        *) if [ -e "$argument" ]; then argument=$PWD/$argument; fi ;;
    esac
    arguments+=("$argument")
done
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default
cmake --build --preset default --target quillon
# The desktop's menus and file manager learn of Quillon; never stops the start.
tools/install-desktop-integration.sh "$PWD/build/default/src/app/ui/quillon"
exec build/default/src/app/ui/quillon "${arguments[@]}"
