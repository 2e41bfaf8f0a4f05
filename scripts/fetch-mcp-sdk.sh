#!/usr/bin/env bash
# Fetches the official MCP TypeScript SDK, at the version and with the
# dependencies locked in tests/mcp/package-lock.json, into .cache/ (not
# committed) for the MCP client tests. When npm or the registry cannot be
# reached the script says so and succeeds: those tests then report
# themselves as skipped.
#
#   scripts/fetch-mcp-sdk.sh            fetch unless already there
#   scripts/fetch-mcp-sdk.sh --status   only say so when it is missing
set -uo pipefail

cd "$(dirname "$0")/.."
version=$(sed -n 's/.*"@modelcontextprotocol\/sdk": "\([0-9.]*\)".*/\1/p' tests/mcp/package.json)
dest=.cache/mcp-sdk/$version
ready=$dest/node_modules/@modelcontextprotocol/sdk/package.json
if [ "${1:-}" = "--status" ]; then
  [ -s "$ready" ] ||
    echo "note: the MCP SDK could not be fetched into $dest; the MCP client tests were SKIPPED" \
         "(scripts/fetch-mcp-sdk.sh needs npm and the npm registry)" >&2
  exit 0
fi
[ -s "$ready" ] && cmp -s tests/mcp/package-lock.json "$dest/package-lock.json" && exit 0

if ! command -v npm >/dev/null 2>&1; then
  echo "fetch-mcp-sdk: npm not found; the MCP client tests will be SKIPPED" >&2
  exit 0
fi
mkdir -p .cache
tmp=$(mktemp -d .cache/mcp-sdk-XXXXXX) || exit 0
trap 'rm -rf "$tmp"' EXIT
cp tests/mcp/package.json tests/mcp/package-lock.json "$tmp/"
if ! (cd "$tmp" && timeout 300 npm ci --silent --ignore-scripts --no-audit --no-fund >/dev/null 2>&1); then
  echo "fetch-mcp-sdk: could not fetch @modelcontextprotocol/sdk@$version; the MCP client tests will be SKIPPED" >&2
  exit 0
fi
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$tmp" "$dest"
trap - EXIT
echo "fetch-mcp-sdk: @modelcontextprotocol/sdk $version in $dest" >&2
