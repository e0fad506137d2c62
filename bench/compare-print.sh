#!/usr/bin/env bash
# Measures print-size exports against Debian's metapixel in one run: the 25600 x 19200 JPEG of the
# 100 x 75 corpus mosaic (cells of 256 px, duplicate spacing 5) from both, then quillon's
# 15000 x 15000 PNG and TIFF (LZW) of a 75-row mosaic.
#   bench/compare-print.sh CORPUS_DIR QUILLON_BENCH OUT_DIR [RUNS]
# The mosaics are generated and saved once; each run then exports them from the saved projects,
# so quillon's "render" and "encode" phases are the export after loading, and its peak_rss_mb
# that of opening the project and exporting it. metapixel's figures are its whole run (it reads
# the tiles of its prepared library as it draws) with its peak RSS. Timing figures are noisy on a
# busy machine: take the median of the runs.
# CORPUS_DIR is made by ../shared/bench/make_corpus.sh; needs metapixel.
set -euo pipefail
corpus=$1; bench=$2; out=$3; runs=${4:-3}
main=$corpus/main/main_4x3.jpg
mkdir -p "$out"; rm -rf "$out/metapixel-library"; mkdir -p "$out/metapixel-library"
# Seconds and peak RSS in MB of a command, its output dropped.
measure() {
    /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1 |
        awk '{ printf "seconds %s peak_rss_mb %.0f\n", $1, $2 / 1024 }'
}
# Quillon's export phases and peak RSS on one line.
export_figures() {
    "$bench" --open-project "$1" --out "$2" 2>/dev/null |
        awk '/^phase (render|encode)/ { t += $3 } /^peak_rss_mb/ { m = $2 }
             END { printf "export_seconds %.2f peak_rss_mb %s\n", t, m }'
}

echo "metapixel-prepare $(measure metapixel-prepare --width=256 --height=256 "$corpus/tiles" \
    "$out/metapixel-library")"
common=(--tiles "$corpus/tiles" --main "$main" --rows 75 --spacing 5)
"$bench" "${common[@]}" --width 25600 --height 19200 --save-project "$out/print.quillonproj" \
    --out "$out/print-first.jpg" >/dev/null 2>&1
"$bench" "${common[@]}" --width 15000 --height 15000 --save-project "$out/square.quillonproj" \
    --out "$out/square-first.jpg" >/dev/null 2>&1

for run in $(seq "$runs"); do
    echo "run $run"
    echo "  metapixel 25600x19200 jpeg $(measure metapixel -l "$out/metapixel-library" -w 256 \
        -h 256 -s 10 --distance 5 --metapixel "$main" "$out/metapixel.jpg")"
    echo "  quillon 25600x19200 jpeg $(export_figures "$out/print.quillonproj" "$out/quillon.jpg")"
    echo "  quillon 15000x15000 png $(export_figures "$out/square.quillonproj" "$out/quillon.png")"
    echo "  quillon 15000x15000 tiff $(export_figures "$out/square.quillonproj" \
        "$out/quillon.tiff")"
done
