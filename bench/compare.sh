#!/usr/bin/env bash
# Measures quillon-bench against Debian's metapixel on the same corpus, in one run: tile import,
# the mosaic (100 x 75 cells of 64 px on a 6400 x 4800 canvas, duplicate spacing 5), and the
# quality of both against the main picture.
#   bench/compare.sh CORPUS_DIR QUILLON_BENCH OUT_DIR
# CORPUS_DIR is made by ../shared/bench/make_corpus.sh; needs metapixel and python3-numpy/-pil.
set -euo pipefail
corpus=$1; bench=$2; out=$3
main=$corpus/main/main_4x3.jpg
quality=$(cd "$(dirname "$0")/../.." && pwd)/shared/bench/quality.py
mkdir -p "$out"; rm -rf "$out/metapixel-library"; mkdir -p "$out/metapixel-library"
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }

echo "metapixel-prepare seconds $(seconds metapixel-prepare --width=64 --height=64 "$corpus/tiles" "$out/metapixel-library")"
echo "metapixel seconds $(seconds metapixel -l "$out/metapixel-library" -w 64 -h 64 -s 2.5 --metapixel "$main" "$out/metapixel.jpg")"
common=(--tiles "$corpus/tiles" --main "$main" --width 6400 --height 4800 --rows 75 --spacing 5)
echo "quillon, defaults:"
"$bench" "${common[@]}" --out "$out/quillon-defaults.jpg" 2>/dev/null | sed 's/^/  /'
echo "quillon, colorization 0, no overlay:"
"$bench" "${common[@]}" --colorization 0 --overlay 0 --out "$out/quillon-plain.jpg" 2>/dev/null | sed 's/^/  /'
/usr/bin/python3 "$quality" "$main" 640 480 "$out/metapixel.jpg" "$out/quillon-plain.jpg" "$out/quillon-defaults.jpg"
