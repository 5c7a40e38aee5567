#!/usr/bin/env bash
# The recents sources against their bare platform queries and fd, on the generated tree, all
# figures from one run:
#
#   bench/sources-vs-fd.sh [TREE]
#
# TREE is a tree made by bench/gen-tree; without it one is made in a temporary folder (200,000
# files in 20,000 folders) and removed afterwards. BUILD names the build tree that holds the
# benchmark programs (default build/bench, built here with scripts/build bench when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/bench}
if [[ ! -x "$build/bin/bench_sources_load" ]]; then
  if [[ -n "${BUILD:-}" ]]; then
    cmake --build "$build" -- bench_sources_load
  else
    "$root/scripts/build" bench bench_sources_load
  fi
fi
command -v fdfind >/dev/null || { echo "sources-vs-fd: fdfind is missing (Debian package fd-find)" >&2; exit 1; }

tree=${1:-}
if [[ -z "$tree" ]]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  tree=$tmp/tree
  "$root/bench/gen-tree" "$tree"
fi
tree=$(cd "$tree" && pwd)

echo "== fd $(fdfind --version | cut -d' ' -f2), $(nproc) processors, $(uname -r)"
fdfind --no-ignore . "$tree" >/dev/null  # warm cache
echo "== sources"
"$build/bin/bench_sources_load" "$tree"
echo "== memory"
"$build/bin/bench_sources_load" "$tree" --memory bare
"$build/bin/bench_sources_load" "$tree" --memory stream --no-records
"$build/bin/bench_sources_load" "$tree" --memory stream
