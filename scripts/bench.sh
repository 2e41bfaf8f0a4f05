#!/usr/bin/env bash
# Measures quillo as users run it, whole processes, and prints one table:
# time and peak memory of `quillo version`, `quillo --help` and of converting
# every benchmark input, each as a ratio to its reference (an empty C++
# program; the Markdown library alone for an article; for 1 MiB and more the
# floor, cmark-gfm plus one gumbo parse and serialisation), and the formula
# articles against fixed times, and an article whose one code block names a
# language against the same with the fence unnamed, with the targets marked
# met or not met.
#
#   scripts/bench.sh [BUILD_DIR]      (default build-bench, configured with -DQUILLO_BENCH=ON)
#
# BENCH_ROUNDS (default 3) rounds run every command in turn, so that a burst
# of load on a shared machine spreads over all of them; in each round a
# command runs BENCH_RUNS times (default 10), or BENCH_BIG_RUNS times
# (default 2) for inputs of 1 MiB and more. BENCH_FILTER, a regular
# expression over input names, limits the conversions measured.
# The in-process suite (each stage alone) is build-bench/bench/quillo_bench.
set -euo pipefail

cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-bench}")
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-10}
big_runs=${BENCH_BIG_RUNS:-2}
filter=${BENCH_FILTER:-.}
for tool in quillo bench/quillo_bench_corpus bench/empty_main bench/peak_rss bench/bench_report \
            bench/cmark_alone bench/parse_floor; do
  if [ ! -x "$build/$tool" ]; then
    echo "bench: $build/$tool is missing; build the 'bench' target first" >&2
    exit 1
  fi
done
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

out=$build/bench-results
rm -rf "$out"
mkdir -p "$out/corpus" "$out/home" "$out/work"
"$build/bench/quillo_bench_corpus" "$out/corpus" | awk -v re="$filter" '$1 ~ re' >"$out/sizes.txt"
[ -s "$out/sizes.txt" ] || { echo "bench: no input matches BENCH_FILTER" >&2; exit 1; }

quillo=$build/quillo
# Articles are converted with formulas and diagrams off, so that their rows
# measure the Markdown and HTML work against the Markdown library; the
# formula articles have rows of their own, and "math on" converts an article
# without formulas with formulas on, which must cost nothing.
convert="$quillo wechat convert --no-math --no-diagrams"
# The browser diagrams are drawn with, launched bare with the same flags to
# dump an empty page: what an article with diagrams is measured against.
browser=$(command -v chromium-headless-shell || command -v chromium || true)
bare_browser="$browser --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
--disable-background-networking --disable-component-update --disable-sync \
--user-data-dir=$out/profile --dump-dom about:blank"
small=(-n empty "$build/bench/empty_main" -n version "$quillo version" -n help "$quillo --help")
big=()
slow=()
while read -r name bytes; do
  md=$out/corpus/$name.md
  case $name in
    formulas-*)
      small+=(-n "quillo:$name" "$quillo wechat convert --no-diagrams --input $md") ;;
    fence-*)
      # The first code block that names a language, against the same
      # article with the fence unnamed, which loads no highlighter.
      small+=(-n "quillo:$name" "$convert --input $md") ;;
    diagrams-*)
      # Drawn with the diagram cache empty (a fresh home each run) against
      # the bare browser; drawn again, cache warm, against diagrams off.
      if [ -n "$browser" ]; then
        slow+=(-n "quillo:$name"
               "sh -c 'rm -rf $out/cold && HOME=$out/cold exec $quillo wechat convert --no-math --input $md'"
               -n "browser:$name" "$bare_browser")
        small+=(-n "warm:$name" "$quillo wechat convert --no-math --input $md"
                -n "nodiagrams:$name" "$convert --input $md")
      fi ;;
    *)
      if [ "$bytes" -ge 1048576 ]; then
        big+=(-n "quillo:$name" "$convert --input $md"
              -n "floor:$name" "$build/bench/parse_floor $md")
      else
        small+=(-n "quillo:$name" "$convert --input $md"
                -n "cmark:$name" "$build/bench/cmark_alone $md")
      fi
      if [ "$name" = libcbor-readme ]; then
        small+=(-n "mathon:$name" "$quillo wechat convert --no-diagrams --input $md")
      fi ;;
  esac
done <"$out/sizes.txt"

# Whole processes run in an empty working directory with an empty home, so
# no configuration or theme file of the person running this changes them.
in_sandbox() { (cd "$out/work" && HOME=$out/home "$@"); }
results=()
for round in $(seq 1 "$rounds"); do
  echo "bench: round $round of $rounds" >&2
  in_sandbox hyperfine -N --warmup 3 --runs "$runs" --style none \
    --export-json "$out/small-$round.json" "${small[@]}" >/dev/null
  results+=("$out/small-$round.json")
  if [ ${#slow[@]} -gt 0 ]; then
    in_sandbox hyperfine -N --warmup 1 --runs "$big_runs" --style none \
      --export-json "$out/slow-$round.json" "${slow[@]}" >/dev/null
    results+=("$out/slow-$round.json")
  fi
  if [ ${#big[@]} -gt 0 ]; then
    in_sandbox hyperfine -N --warmup 1 --runs "$big_runs" --style none \
      --export-json "$out/big-$round.json" "${big[@]}" >/dev/null
    results+=("$out/big-$round.json")
  fi
done

# Peak memory of each quillo process, once.
: >"$out/peak.txt"
peak() {  # name command...
  local name=$1 kib
  shift
  kib=$(in_sandbox "$build/bench/peak_rss" "$@" 2>&1 >/dev/null | sed -n 's/^peak_rss_kib //p')
  echo "$name $kib" >>"$out/peak.txt"
}
peak version "$quillo" version
peak help "$quillo" --help
while read -r name bytes; do
  case $name in
    diagrams-*) peak "quillo:$name" "$quillo" wechat convert --no-math --input "$out/corpus/$name.md" ;;
    formulas-*) peak "quillo:$name" "$quillo" wechat convert --no-diagrams --input "$out/corpus/$name.md" ;;
    *) peak "quillo:$name" "$quillo" wechat convert --no-math --no-diagrams --input "$out/corpus/$name.md" ;;
  esac
done <"$out/sizes.txt"

"$build/bench/bench_report" "$out/sizes.txt" "$out/peak.txt" "${results[@]}"
