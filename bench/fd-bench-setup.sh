# Shared start of the benchmark scripts that compare against fd; sourced, not run.
#
#   source "$(dirname "$0")/fd-bench-setup.sh"
#   fd_bench_setup NAME PROGRAM... -- [TREE]
#
# Sets root, build and tree: builds the named benchmark programs when missing (in BUILD, default
# build/bench), checks fdfind, takes TREE or makes one with bench/gen-tree in a temporary folder
# (removed on exit), then prints the header line and warms the cache with one fd walk.
fd_bench_setup() {
  local name=$1; shift
  local programs=() p missing=0
  while [[ $# -gt 0 && $1 != -- ]]; do programs+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${BUILD:-$root/build/bench}
  for p in "${programs[@]}"; do [[ -x "$build/bin/$p" ]] || missing=1; done
  if (( missing )); then
    if [[ -n "${BUILD:-}" ]]; then
      cmake --build "$build" -- "${programs[@]}"
    else
      "$root/scripts/build" bench "${programs[@]}"
    fi
  fi
  command -v fdfind >/dev/null || { echo "$name: fdfind is missing (Debian package fd-find)" >&2; exit 1; }

  tree=${1:-}
  if [[ -z "$tree" ]]; then
    fd_bench_tmp=$(mktemp -d)
    trap 'rm -rf "$fd_bench_tmp"' EXIT
    tree=$fd_bench_tmp/tree
    "$root/bench/gen-tree" "$tree"
  fi
  tree=$(cd "$tree" && pwd)

  echo "== fd $(fdfind --version | cut -d' ' -f2), $(nproc) processors, $(uname -r)"
  fdfind --no-ignore . "$tree" >/dev/null  # warm cache
}
