#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks use.
# Safe to run repeatedly: packages already present are skipped, and the
# package index is refreshed only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libgumbo-dev
  libkf5syntaxhighlighting-dev
  libre2-dev
  libyaml-cpp-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev
  libcpp-httplib-dev
  libjemalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hyperfine
  chromium
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm fetches the CommonMark conformance examples; the machine may carry
# its own Node.js build, so only ask Debian for one when none is present.
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
