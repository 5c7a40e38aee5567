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
source "$(dirname "$0")/fd-bench-setup.sh"
fd_bench_setup files-vs-fd bench_files_query bench_files_live -- "$@"
echo "== queries"
"$build/bin/bench_files_query" "$tree"
echo "== memory"
"$build/bin/bench_files_live" "$tree" --memory recents
"$build/bin/bench_files_live" "$tree" --memory full
echo "== live stream"
"$build/bin/bench_files_live" "$tree"
