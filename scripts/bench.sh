#!/usr/bin/env bash
# Runs the speed measurements and prints one table: the Google Benchmark
# suite (Convert, each stage alone, and the floor), hyperfine over whole
# `quillo` processes, and the peak memory of each process.
#
#   scripts/bench.sh [BUILD_DIR]      (default build-bench, configured with -DQUILLO_BENCH=ON)
#
# BENCH_REPETITIONS (default 5) sets the repetitions of each in-process
# benchmark, BENCH_MIN_TIME (default 0.1) the seconds each repetition measures
# at least, BENCH_FILTER a regular expression over their names, and
# BENCH_RUNS (default 10) the runs of each whole-process command. The stage
# benchmarks parse their tree outside the measured time, so a longer minimum
# time costs far more wall time than it says.
set -euo pipefail

cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
reps=${BENCH_REPETITIONS:-5}
min_time=${BENCH_MIN_TIME:-0.1}
filter=${BENCH_FILTER:-.}
runs=${BENCH_RUNS:-10}
for tool in quillo bench/quillo_bench bench/quillo_bench_corpus bench/empty_main bench/peak_rss \
            bench/bench_report; do
  if [ ! -x "$build/$tool" ]; then
    echo "bench: $build/$tool is missing; build the 'bench' target first" >&2
    exit 1
  fi
done
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

out=$build/bench-results
rm -rf "$out"
mkdir -p "$out/corpus" "$out/home" "$out/work"
"$build/bench/quillo_bench_corpus" "$out/corpus" >"$out/sizes.txt"
articles=$(cut -d' ' -f1 "$out/sizes.txt")

echo "bench: in-process benchmarks ($reps repetitions each)" >&2
"$build/bench/quillo_bench" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true --benchmark_filter="$filter" \
  --benchmark_min_time="$min_time" \
  --benchmark_out="$out/gbench.json" --benchmark_out_format=json >"$out/gbench.txt"

# Whole processes run in an empty working directory with an empty home, so
# no configuration or theme file of the person running this changes them.
quillo=$build/quillo
cmds=(-n empty "$build/bench/empty_main" -n version "$quillo version")
for a in $articles; do
  cmds+=(-n "convert-$a" "$quillo wechat convert --input $out/corpus/$a.md")
done
echo "bench: whole-process runs" >&2
(cd "$out/work" && HOME=$out/home hyperfine -N --warmup 3 --min-runs "$runs" --style none \
   --export-json "$out/hyperfine.json" "${cmds[@]}" >"$out/hyperfine.txt")

peak() {  # name command...
  local name=$1
  shift
  local kib
  kib=$(cd "$out/work" && HOME=$out/home "$build/bench/peak_rss" "$@" 2>&1 >/dev/null |
        sed -n 's/^peak_rss_kib //p')
  echo "$name $kib" >>"$out/peak.txt"
}
: >"$out/peak.txt"
peak empty "$build/bench/empty_main"
peak version "$quillo" version
for a in $articles; do
  peak "convert-$a" "$quillo" wechat convert --input "$out/corpus/$a.md"
done

"$build/bench/bench_report" "$out/gbench.json" "$out/hyperfine.json" "$out/peak.txt" \
  "$out/sizes.txt"
