#!/usr/bin/env bash
# The file benchmarks against fd, on the generated tree, all figures from one run:
#
#   bench/files-vs-fd.sh [TREE]
#
# TREE is a tree made by bench/gen-tree; without it one is made in a temporary folder (200,000
# files in 20,000 folders) and removed afterwards. BUILD names the build tree that holds the
# benchmark programs (default build/bench, built here with scripts/build bench when missing).
# The cache is warmed first; the live benchmark runs last because it writes into the tree (and
# removes what it wrote).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/bench}
if [[ ! -x "$build/bin/bench_files_query" || ! -x "$build/bin/bench_files_live" ]]; then
  if [[ -n "${BUILD:-}" ]]; then
    cmake --build "$build" -- bench_files_query bench_files_live
  else
    "$root/scripts/build" bench bench_files_query bench_files_live
  fi
fi
command -v fdfind >/dev/null || { echo "files-vs-fd: fdfind is missing (Debian package fd-find)" >&2; exit 1; }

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
echo "== queries"
"$build/bin/bench_files_query" "$tree"
echo "== memory"
"$build/bin/bench_files_live" "$tree" --memory recents
"$build/bin/bench_files_live" "$tree" --memory full
echo "== live stream"
"$build/bin/bench_files_live" "$tree"
