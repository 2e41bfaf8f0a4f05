#!/usr/bin/env bash
# Installs the Debian packages one job needs, and nothing more:
#
#   scripts/install-deps.sh [build]   compile and run quillo (what `make demo` needs)
#   scripts/install-deps.sh test      build, plus the test frameworks, the fake
#                                     WeChat server, Node.js (CommonMark examples,
#                                     browser check), Chromium and CJK fonts, and
#                                     jq (the README's commands, run by readme_test)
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
)
# `wechat preview --png` uses Chromium when it is there; the browser
# check of the tests needs it and fonts for Chinese text.
test=(libgtest-dev libgmock-dev libcpp-httplib-dev chromium fonts-noto-cjk jq)
bench=(libbenchmark-dev hyperfine)
fuzz=(clang-16 libclang-rt-16-dev)

[ $# -eq 0 ] && set -- build
packages=("${build[@]}")
need_npm=0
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

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
