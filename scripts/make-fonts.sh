#!/usr/bin/env bash
# Regenerates resources/fonts from the npm package @fontsource/barlow-condensed:
# the latin subsets of weights 300, 400 and 500 (the latin-ext subsets carry the
# same family names but no A-Z, so they must not be shipped), decompressed from
# WOFF2 with Debian's woff2_decompress and checked against known SHA-256 sums.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=5.3.1
out="$root/resources/fonts"

declare -A face=([300]=Light [400]=Regular [500]=Medium)
declare -A sum=(
  [300]=46855e3b6eb703b866679cf4144d7c1546ccf98f21b2b0610e062a902b5ff039
  [400]=16876a3af4b46069192a0105bab58b55c3b352d4789ee99e1166fb19512a14bd
  [500]=d1f57a93527501674b25738971a1037675ef4c8c156a1dcd76c26fc347b67519
)

command -v woff2_decompress >/dev/null || { echo "woff2_decompress missing (Debian package woff2)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# npm checks the tarball against the registry's integrity hash.
npm pack --silent "@fontsource/barlow-condensed@$version" >/dev/null
tar xzf "fontsource-barlow-condensed-$version.tgz"

for weight in 300 400 500; do
  src="package/files/barlow-condensed-latin-$weight-normal.woff2"
  cp "$src" "$weight.woff2"
  woff2_decompress "$weight.woff2"
  echo "${sum[$weight]}  $weight.ttf" | sha256sum --check --quiet -
done

mkdir -p "$out"
for weight in 300 400 500; do
  install -m 0644 "$weight.ttf" "$out/BarlowCondensed-${face[$weight]}.ttf"
done
install -m 0644 package/LICENSE "$out/OFL.txt"
echo "fonts written to $out"
