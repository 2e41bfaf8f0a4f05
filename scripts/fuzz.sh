#!/usr/bin/env bash
# Builds the libFuzzer harnesses under fuzz/ and runs each for FUZZ_SECONDS.
#
#   scripts/fuzz.sh                  build, then run every harness 60 s
#   FUZZ_SECONDS=600 scripts/fuzz.sh convert css   run only these two
#   scripts/fuzz.sh --build-only
#   scripts/fuzz.sh --no-build css  run an already built harness
#
# Debian's clang cannot read libstdc++-12's <expected> as it stands: it
# announces __cpp_concepts below 202002L, which hides std::expected. clang-16
# implements everything that header needs, so the build raises the macro to
# the value the header checks for. The seed corpora come from the test inputs;
# what a run adds stays in $BUILD/corpus, crashes go to $BUILD/artifacts.
# fuzz/regressions/<harness>/ keeps every input that once failed; each run
# starts by replaying them.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-2}
ALL=(convert pipeline markdown_tree math_syntax fragment css style_attribute selector config cli)

build_only=0
no_build=0
harnesses=()
for arg in "$@"; do
  case "$arg" in
    --build-only) build_only=1 ;;
    --no-build) no_build=1 ;;
    *) harnesses+=("$arg") ;;
  esac
done
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${ALL[@]}")

if [ $no_build -eq 0 ]; then
  # Without the dynamic type check, as in the AddressSanitizer tree: V8 has no
  # RTTI, and libnode's own start-up runs the program's instrumented copies
  # of shared_ptr code on its objects (see CMakeLists.txt).
  sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined -fsanitize=fuzzer-no-link $sanitize -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
    -DQUILLO_TESTS=OFF -DQUILLO_FUZZ=ON >/dev/null
  targets=()
  for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
  cmake --build "$BUILD" -j"$JOBS" --target "${targets[@]}"
fi
[ $build_only -eq 1 ] && exit 0

# Seeds: each harness's input format built from files the tests already use.
seed() {
  local name=$1 dir="$BUILD/corpus/$1"
  mkdir -p "$dir"
  local i=0
  case "$name" in
    convert | pipeline)
      # The first byte picks the theme (low bits) and all options (high bit).
      for f in tests/data/articles/*.md tests/cases/markdown/*.md examples/*.md; do
        [ -f "$f" ] || continue
        for b in '\x00' '\x81' '\x02' '\x83' '\x04'; do
          { printf "$b"; head -c 16384 "$f"; } >"$dir/seed-$((i++))"
        done
      done ;;
    markdown_tree)
      # The first byte picks the renderer and whether containers expand.
      for f in tests/data/articles/*.md tests/cases/markdown/*.md examples/*.md; do
        [ -f "$f" ] || continue
        for b in '\x00' '\x01' '\x02'; do
          { printf "$b"; head -c 16384 "$f"; } >"$dir/seed-$((i++))"
        done
      done ;;
    math_syntax)
      for f in tests/data/articles/*.md tests/cases/markdown/*.md examples/*.md; do
        [ -f "$f" ] && head -c 16384 "$f" >"$dir/seed-$((i++))"
      done
      printf '质能 $E=mc^2$，价格 $5 和 $10。\n\n$$\n\\sum_{i=1}^n i\n$$\n\n`$a$` $a `b` c$ *$x*y$*\n\n| $a\\|b$ | c |\n|---|---|\n' \
        >"$dir/seed-$((i++))" ;;
    style_attribute)
      # The style attributes the stage cases hold, each merged with the next.
      local prev='color: red'
      while IFS= read -r attr; do
        attr=${attr#style=\"}
        attr=${attr%\"}
        printf '%s\0%s' "$attr" "$prev" >"$dir/seed-$((i++))"
        prev=$attr
      done < <(grep -ho 'style="[^"]*"' tests/cases/stages/*.txt | sort -u)
      printf '%s\0%s' 'background: url(data:image/png;base64,AAAA); color: #000' \
        "font-family: 'a;b', \"c\\\"d\"; x: f([{;}]); y: url(z" >"$dir/seed-$((i++))" ;;
    fragment)
      for f in tests/cases/html/*.txt tests/cases/stages/*.txt; do
        [ -f "$f" ] && head -c 16384 "$f" >"$dir/seed-$((i++))"
      done ;;
    css)
      for f in src/theme/themes/*.yaml; do
        cp "$f" "$dir/seed-$((i++))"
      done
      printf 'h2.a, p strong { color: var(--primary) !important; }\0<h2 class="a">x</h2><p><strong>y</strong></p>' \
        >"$dir/seed-$((i++))" ;;
    selector)
      # A few selectors of each form over the HTML the stage tests use.
      local selectors='p\nblockquote p\n.a\n#t.a\nul li p, h2\nsection .b strong\nFOREIGNOBJECT p\nbody p'
      for f in tests/cases/html/*.txt tests/cases/stages/*.txt; do
        [ -f "$f" ] && { printf "$selectors\0"; head -c 16384 "$f"; } >"$dir/seed-$((i++))"
      done
      printf "$selectors" >"$dir/seed-$((i++))" ;;
    config)
      printf 'wechat:\n  app_id: "wx1"\n  app_secret: s\n  default_theme: minimal\noutput:\n  pretty: true\n\0wechat.app_id\0wx2' >"$dir/seed-$((i++))"
      printf 'a: &x [1, 2]\nb: *x\nc: {d: 0x1f, e: .inf, f: ~}\n\0a.b.c\0v' >"$dir/seed-$((i++))"
      printf 'wechat: [1, 2]\n\0wechat.app_id\0x' >"$dir/seed-$((i++))" ;;
    cli)
      local lists=(
        'wechat\0convert\0--input\0a.md\0--theme\0minimal\0--dark-mode'
        'wechat\0draft\0create\0--title\0T\0--markdown-file\0a.md\0--cover\0c.png'
        'config\0set\0wechat.app_id\0x'
        '--pretty\0--trace-id\0t\0-v\0version'
        'completion\0zsh'
        'help\0wechat\0convert'
        'wechat\0conver\0--help'
        'init\0--force\0--config=x.yaml')
      for l in "${lists[@]}"; do printf -- "$l" >"$dir/seed-$((i++))"; done ;;
  esac
}

mkdir -p "$BUILD/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
status=0
for h in "${harnesses[@]}"; do
  seed "$h"
  echo "fuzz_$h: ${FUZZ_SECONDS}s" >&2
  "$BUILD/fuzz/fuzz_$h" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=3072 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$h-" \
    "$BUILD/corpus/$h" $([ -d "fuzz/regressions/$h" ] && echo "fuzz/regressions/$h") || status=1
done
exit $status
