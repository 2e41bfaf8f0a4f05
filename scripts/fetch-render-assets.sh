#!/usr/bin/env bash
# Fetches the JavaScript that draws formulas and diagrams, at pinned versions
# checked against pinned SHA-512 sums, into .cache/render-assets/ (not
# committed); the build copies it beside the program's modules.
#
#   MathJax  mathjax-full 3.2.2: its ES5 bundles (TeX input, SVG output)
#   Mermaid  mermaid 11.12.2: mermaid.min.js only
#
#   scripts/fetch-render-assets.sh   fetch unless already there
set -euo pipefail

cd "$(dirname "$0")/.."
dest=.cache/render-assets
# name@version  sha512 (base64, as npm's registry gives it)  files kept
packages=(
  "mathjax-full@3.2.2 +LfG9Fik+OuI8SLwsiR02IVdjcnRCy5MufYLi0C3TdMT56L/pjB0alMVGgoWJF8pN9Rc7FESycZB9BMNWIid5w== es5/core.js es5/adaptors/liteDOM.js es5/input/tex-full.js es5/output/svg.js es5/output/svg/fonts/tex.js es5/startup.js"
  "mermaid@11.12.2 n34QPDPEKmaeCG4WDMGy0OT6PSyxKCfy2pJgShP+Qow2KLrvWjclwbc3yXfSIf4BanqWEhQEpngWwNp/XhZt6w== dist/mermaid.min.js"
)

for entry in "${packages[@]}"; do
  read -r package sum files <<<"$entry"
  name=${package%@*}
  version=${package#*@}
  target=$dest/$name-$version
  [ -f "$target/.complete" ] && continue
  if ! command -v npm >/dev/null 2>&1; then
    echo "fetch-render-assets: npm is needed to fetch $package (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && timeout 300 npm pack "$package" --silent >/dev/null)
  tarball=$(ls "$tmp"/*.tgz)
  actual=$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)
  if [ "$actual" != "$sum" ]; then
    echo "fetch-render-assets: $package does not match its pinned SHA-512; refusing it" >&2
    exit 1
  fi
  mkdir -p "$tmp/unpacked"
  # shellcheck disable=SC2086
  tar -xzf "$tarball" -C "$tmp/unpacked" $(printf 'package/%s ' $files)
  rm -rf "$target"
  mkdir -p "$target"
  cp -r "$tmp/unpacked/package/." "$target/"
  touch "$target/.complete"
  rm -rf "$tmp"
  trap - EXIT
  echo "fetch-render-assets: $package in $target" >&2
done
