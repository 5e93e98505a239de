#!/usr/bin/env bash
# Assembles build/SharedSupport: every entry of Debian's rime data folder, linked,
# overlaid by the project's own shipped files from SharedSupport/ (which win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
debian=/usr/share/rime-data
target="$root/build/SharedSupport"

if [ ! -d "$debian" ]; then
  echo "fetch-dicts: $debian is missing; install rime-prelude and the rime-data packages" >&2
  exit 1
fi

rm -rf "$target"
mkdir -p "$target"
for entry in "$debian"/*; do
  ln -s "$entry" "$target/$(basename "$entry")"
done
for entry in "$root/SharedSupport"/*; do
  name=$(basename "$entry")
  rm -rf "${target:?}/$name"
  ln -s "$entry" "$target/$name"
done
