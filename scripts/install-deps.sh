#!/usr/bin/env bash
# Installs the Debian packages one job needs, and nothing more:
#
#   scripts/install-deps.sh [build]   compile and run quillo (what `make demo` needs),
#                                     with the headless browser and the fonts that
#                                     draw Mermaid diagrams
#   scripts/install-deps.sh test      build, plus the test frameworks, the fake
#                                     WeChat server, Node.js (CommonMark examples,
#                                     browser check), the full Chromium, and jq
#                                     (the README's commands, run by readme_test)
#   scripts/install-deps.sh bench     build, plus Google Benchmark and hyperfine
#   scripts/install-deps.sh fuzz      build, plus clang-16 and its libFuzzer runtime
#
# Several sets may be named at once. Safe to run repeatedly: packages
# already present are skipped, and the package index is refreshed only when
# something is missing.
set -euo pipefail

build=(
  build-essential cmake pkg-config git ca-certificates
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libgumbo-dev
  libkf5syntaxhighlighting-dev
  libre2-dev
  libyaml-cpp-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev
  libjemalloc-dev
  # V8 for formulas (libnode-dev, below) needs these at run time.
  libuv1 libc-ares2 libnghttp2-14 libbrotli1 libicu72
  # Mermaid diagrams and `wechat preview --png`: Debian's headless shell,
  # which starts in a third of the full browser's time (chromium where the
  # mirror lacks it, below), and fonts to measure labels in, Chinese ones
  # included; without fonts the browser measures every label as empty.
  chromium-headless-shell fonts-liberation fonts-noto-cjk
)
# `--pictures` uses rsvg-convert (librsvg2-bin); the tests need it, and the
# full browser too, whose launcher the browser check and some tests call.
test=(libgtest-dev libgmock-dev libcpp-httplib-dev chromium jq librsvg2-bin)
bench=(libbenchmark-dev hyperfine)
fuzz=(clang-16 libclang-rt-16-dev)

[ $# -eq 0 ] && set -- build
packages=("${build[@]}")
# npm fetches MathJax and Mermaid (scripts/fetch-render-assets.sh).
need_npm=1
for set_name in "$@"; do
  case "$set_name" in
    build) ;;
    test) packages+=("${test[@]}"); need_npm=1 ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "install-deps: unknown set '$set_name' (build, test, bench, fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm fetches the CommonMark conformance examples and node runs the browser
# check; the machine may carry its own Node.js build, so only ask Debian for
# one when none is present.
if [ $need_npm -eq 1 ] && ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

# V8 for formulas comes from Debian's libnode. Where a Node.js from outside
# Debian (NodeSource's, say) holds the nodejs package's place, apt cannot
# install libnode beside it; the same Debian packages are then unpacked into
# .cache/libnode, where the build looks first.
root=$(cd "$(dirname "$0")/.." && pwd)
unpacked_libnode=$root/.cache/libnode
want_libnode=0
if ! dpkg-query -W -f='${Status}' libnode-dev 2>/dev/null | grep -q 'install ok installed' &&
   [ ! -f "$unpacked_libnode/usr/lib/x86_64-linux-gnu/libnode.so.108" ]; then
  want_libnode=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $want_libnode -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
unpack_libnode=0
if [ $want_libnode -eq 1 ]; then
  if apt-get install -s -qq --no-install-recommends libnode-dev >/dev/null 2>&1; then
    missing+=(libnode-dev)
  else
    unpack_libnode=1
  fi
fi
# The headless shell came to bookworm with a Chromium update; a mirror
# without it still has the full browser, which draws the same.
for i in "${!missing[@]}"; do
  if [ "${missing[$i]}" = chromium-headless-shell ] &&
     ! apt-cache show chromium-headless-shell >/dev/null 2>&1; then
    missing[$i]=chromium
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ $unpack_libnode -eq 1 ]; then
  echo "unpacking Debian's libnode108 and libnode-dev into $unpacked_libnode" >&2
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"
  (cd "$tmp" && apt-get download -qq libnode108 libnode-dev 2>/dev/null)
  rm -rf "$unpacked_libnode"
  mkdir -p "$unpacked_libnode"
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$unpacked_libnode"; done
fi
