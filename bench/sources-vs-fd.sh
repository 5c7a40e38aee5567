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
source "$(dirname "$0")/fd-bench-setup.sh"
fd_bench_setup sources-vs-fd bench_sources_load -- "$@"
echo "== sources"
"$build/bin/bench_sources_load" "$tree"
echo "== memory"
"$build/bin/bench_sources_load" "$tree" --memory bare
"$build/bin/bench_sources_load" "$tree" --memory stream --no-records
"$build/bin/bench_sources_load" "$tree" --memory stream
