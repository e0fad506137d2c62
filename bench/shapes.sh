#!/usr/bin/env bash
# Measures every pattern against the grid on the same corpus: generation (analysis and tile
# placement) and render plus encode, per cell filled, as the median of several runs.
#   bench/shapes.sh CORPUS_DIR QUILLON_BENCH OUT_DIR [RUNS] [extra quillon-bench options]
# 6400 x 4800, 75 grid rows (100 x 75 cells), duplicate spacing 5, as bench/compare.sh; each
# lattice has at least as many whole cells as that grid. Timings on a shared machine are noisy:
# use 5 runs or more and read the medians.
set -euo pipefail
corpus=$1; bench=$2; out=$3; runs=${4:-3}; shift $(( $# < 4 ? $# : 4 ))
mkdir -p "$out"
log=$out/shapes.log; : > "$log"
for run in $(seq 1 "$runs"); do
  for shape in grid 0 1 2 3; do
    echo "shape $shape" >> "$log"
    "$bench" --tiles "$corpus/tiles" --main "$corpus/main/main_4x3.jpg" --width 6400 --height 4800 \
      --rows 75 --spacing 5 --shape "$shape" "$@" --out "$out/shape-$shape.jpg" 2>/dev/null >> "$log"
  done
done
awk '
  $1 == "shape" { shape = $2 }
  $1 == "per_cell_us" { n = ++count[shape]; gen[shape, n] = $3; re[shape, n] = $5 }
  function median(values, name, k,   i, j, t, sorted) {
    for (i = 1; i <= k; i++) sorted[i] = values[name, i]
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
    return k % 2 ? sorted[(k + 1) / 2] : (sorted[k / 2] + sorted[k / 2 + 1]) / 2
  }
  END {
    printf "%-6s %5s %16s %8s %20s %8s\n", "shape", "runs", "generation_us", "x_grid", "render_encode_us", "x_grid"
    g = median(gen, "grid", count["grid"]); r = median(re, "grid", count["grid"])
    split("grid 0 1 2 3", shapes, " ")
    for (i = 1; i <= 5; i++) {
      s = shapes[i]; if (!count[s]) continue
      mg = median(gen, s, count[s]); mr = median(re, s, count[s])
      printf "%-6s %5d %16.2f %8.2f %20.2f %8.2f\n", s, count[s], mg, mg / g, mr, mr / r
    }
  }' "$log"
