#!/usr/bin/env bash
# First tiles of the panel after a tray click, against a bare tray window in the same run.
#
#   bench/panel-first-tiles.sh [RUNS]   (default 10; LUMBRA_BIN=<program> measures that build of Lumbra)
#
# On a private Xvfb display with trayer as the tray host, in a private HOME that is a bench/gen-tree
# tree (its Documents, Downloads, Pictures, ... are the watched folders) dated over the last 90 days,
# first of 5,000 and then of 50,000 files:
# - a first run loads the recents, persists "spotlight_cache_v4.json" and "cold_meta_v1.json" (said
#   when it does not) and quits;
# - cold: a fresh process on those caches, its icon clicked once embedded (RUNS processes);
# - warm: the panel hidden with a click, then clicked again (RUNS times in one process).
# Lumbra measures itself ("perf" log: "first tiles: <ms>ms after the tray click", from the icon's
# click to the end of the first panel paint that draws a file tile). The reference is
# bench/bare-tray-window, a bare Qt tray icon opening a 1210 x 475 frameless window, measured the
# same way (click to the end of its first paint), cold and warm. Prints medians and the ratios to
# the bare window. Goals: cold at most 150 ms with 5,000 items (aim at 250 ms with 50,000), warm at
# most 1.5x the bare window's re-show and at most 33 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
"$root/scripts/setup" >/dev/null
# Both programs from the optimised benchmark tree.
if [[ -z "${LUMBRA_BIN:-}" ]]; then
  "$root/scripts/build" bench bare-tray-window lumbra lumbra-thumbnailer >/dev/null
  LUMBRA_BIN="$root/build/bench/bin/lumbra"
else
  "$root/scripts/build" bench bare-tray-window >/dev/null
fi
bare="$root/build/bench/bin/bare-tray-window"
session_name=panel-first-tiles session_keep=${PFT_KEEP:-}
source "$root/bench/tray-session.sh"
# Waits until the file holds `count` lines matching `pattern`; prints the last one's milliseconds.
wait_ms() {
  local file=$1 pattern=$2 count=$3
  for _ in $(seq 300); do
    (( $(grep -ac "$pattern" "$file" || true) >= count )) && break
    sleep 0.05
  done
  (( $(grep -ac "$pattern" "$file" || true) >= count )) || fail "no '$pattern' number $count in $file"
  grep -a "$pattern" "$file" | tail -1 | sed -n 's/.*: \([0-9.]*\)ms after the tray click.*/\1/p'
}
stop() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }

# The bare window: RUNS fresh processes for cold, then RUNS hide/show clicks in the last.
bare_cold=() bare_warm=()
for i in $(seq "$runs"); do
  "$bare" >"$work/bare.log" 2>&1 &
  bp=$!
  pids+=($bp)
  for _ in $(seq 100); do grep -q ready "$work/bare.log" && break; sleep 0.05; done
  click_icon
  bare_cold+=("$(wait_ms "$work/bare.log" "first paint" 1)")
  if (( i == runs )); then
    for j in $(seq "$runs"); do
      sleep 0.6  # clicks closer than the double-click interval would be one double click
      click_icon  # hide
      sleep 0.6
      click_icon
      bare_warm+=("$(wait_ms "$work/bare.log" "first paint" $((j + 1)))")
    done
  fi
  stop "$bp"
done
bare_cold_ms=$(printf '%s\n' "${bare_cold[@]}" | median)
bare_warm_ms=$(printf '%s\n' "${bare_warm[@]}" | median)
echo "bare tray window: cold ${bare_cold_ms} ms, warm ${bare_warm_ms} ms (median of $runs)"

for files in 5000 50000; do
  home="$work/home-$files"
  make_recent_home "$home" "$files"
  run_lumbra() {
    env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
      XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/run" \
      QT_QPA_PLATFORM=xcb LUMBRA_LOG_STDERR=1 "$LUMBRA_BIN" >"$1" 2>&1 &
    lp=$!
    pids+=($lp)
  }
  # The first run persists the list and the cold metadata.
  run_lumbra "$work/first.log"
  data="$home/.local/share/Lumbra"
  # The cold metadata is written only for a corpus of more than 800 items.
  for _ in $(seq 600); do
    [[ -s "$data/spotlight_cache_v4.json" && -s "$data/cold_meta_v1.json" ]] && break
    sleep 0.1
  done
  # The list is persisted by the background re-query when it changed the list; without it the cold
  # starts load through the query, which the figures then include.
  [[ -s "$data/spotlight_cache_v4.json" ]] || echo "panel-first-tiles: no list cache after 60 s ($files files)"
  [[ -s "$data/cold_meta_v1.json" ]] || echo "panel-first-tiles: no cold metadata after 60 s ($files files)"
  items=$(grep -ao "displayedReplaced(updateRecentsDisplayed): [0-9]* items" "$work/first.log" | tail -1 | sed 's/.*: //' || true)
  stop "$lp"

  cold=() warm=()
  for i in $(seq "$runs"); do
    run_lumbra "$work/lumbra.log"
    for _ in $(seq 200); do grep -q "applicationDidFinishLaunching" "$work/lumbra.log" && break; sleep 0.05; done
    click_icon
    cold+=("$(wait_ms "$work/lumbra.log" "first tiles:" 1)")
    if (( i == runs )); then
      for j in $(seq "$runs"); do
        sleep 0.8  # past the short grace in which a fresh panel ignores a click that hides it
        click_icon  # hide
        sleep 0.6
        click_icon
        warm+=("$(wait_ms "$work/lumbra.log" "first tiles:" $((j + 1)))")
      done
    fi
    stop "$lp"
  done
  cold_ms=$(printf '%s\n' "${cold[@]}" | median)
  warm_ms=$(printf '%s\n' "${warm[@]}" | median)
  echo "lumbra, $files files (${items:-?} shown): cold ${cold_ms} ms ($(awk -v a="$cold_ms" -v b="$bare_cold_ms" 'BEGIN { printf "%.2f", a / b }')x the bare window), warm ${warm_ms} ms ($(awk -v a="$warm_ms" -v b="$bare_warm_ms" 'BEGIN { printf "%.2f", a / b }')x) (median of $runs)"
  rm -rf "$home"
done
