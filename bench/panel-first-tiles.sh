#!/usr/bin/env bash
# First tiles of the panel after a tray click, against a bare tray window in the same run.
#
#   bench/panel-first-tiles.sh [RUNS]   (default 10; LUMBRA_BIN=<program> measures that build of Lumbra;
#                                        PFT_LARGE=1 adds the 200,000-file home, see below)
#
# On a private Xvfb display with trayer as the tray host, in a private HOME that is a bench/gen-tree
# tree (its Documents, Downloads, Pictures, ... are the watched folders) dated over the last 90 days,
# first of 5,000 and then of 50,000 files:
# - a first run loads the recents, persists "spotlight_cache_v4.json" and "cold_meta_v1.json" (said
#   when it does not) and quits;
# - cold: a fresh process on those caches, its icon clicked once embedded (RUNS processes);
# - warm: the panel hidden with a click, then clicked again (RUNS times in one process).
# Lumbra measures itself ("perf" log: "first tiles: <ms>ms after the tray click", from the icon's
# click to the end of the first panel paint that draws a file tile; with the first of a process
# also "start phases: ...", each step of its start in ms after the process's start: main entered,
# list cache read, first list applied, tray click, panel built, first tiles; the process's start is
# the kernel's, in 10 ms ticks). The reference is bench/bare-tray-window, a bare Qt tray icon
# opening a 1210 x 475 frameless window, measured the same way (click to the end of its first
# paint), cold and warm. Prints medians and the ratios to the bare window, and the median of each
# start phase of the cold runs. Goals: cold at most 150 ms at both sizes, warm at most 1.5x the bare
# window's re-show and at most 33 ms.
# With PFT_LARGE=1, last a home of 200,000 files (20,000 folders) with its list cache: RUNS fresh
# processes whose icon is clicked the moment it is embedded, each giving click -> first tiles and
# process start -> first tiles (goal: at most 250 ms from the process's start). PFT_LARGE=only runs
# that home alone (after the bare window), without the 5,000- and 50,000-file homes.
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

# Median of each start phase over the cold runs' "start phases" lines (in $1, one per line), in
# the order they happened in the first run.
phase_medians() {
  awk '
    { sub(/.*start phases: /, ""); sub(/ after process start.*/, "")
      n = split($0, parts, ", ")
      for (i = 1; i <= n; i++) {
        name = parts[i]; ms = name; sub(/ [0-9.]*ms$/, "", name); sub(/.* /, "", ms); sub(/ms$/, "", ms)
        if (!(name in seen)) { seen[name] = ++count; order[count] = name }
        vals[name] = vals[name] " " ms
      } }
    END { for (k = 1; k <= count; k++) {
            m = split(substr(vals[order[k]], 2), v, " ")
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
            med = (m % 2) ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
            printf "%s%s %s", (k > 1 ? ", " : ""), order[k], med }
          print " ms after process start" }' "$1"
}

# Makes the home of $1 files and runs Lumbra there once, until it has persisted its list and
# metadata (at most $2 seconds); sets `home`, `items` and the run_lumbra function.
prepare_home() {
  local files=$1 limit=$2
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
  local data="$home/.local/share/Lumbra"
  # The cold metadata is written only for a corpus of more than 800 items.
  for _ in $(seq $((limit * 10))); do
    [[ -s "$data/spotlight_cache_v4.json" && -s "$data/cold_meta_v1.json" ]] && break
    sleep 0.1
  done
  # The list is persisted by the background re-query when it changed the list; without it the cold
  # starts load through the query, which the figures then include.
  [[ -s "$data/spotlight_cache_v4.json" ]] || echo "panel-first-tiles: no list cache after $limit s ($files files)"
  [[ -s "$data/cold_meta_v1.json" ]] || echo "panel-first-tiles: no cold metadata after $limit s ($files files)"
  items=$(grep -ao "displayedReplaced(updateRecentsDisplayed): [0-9]* items" "$work/first.log" | tail -1 | sed 's/.*: //' || true)
  stop "$lp"
}

small_homes=(5000 50000)
[[ "${PFT_LARGE:-}" == only ]] && small_homes=()
for files in "${small_homes[@]}"; do
  prepare_home "$files" 60
  cold=() warm=()
  : >"$work/phases.txt"
  for i in $(seq "$runs"); do
    run_lumbra "$work/lumbra.log"
    for _ in $(seq 200); do grep -q "applicationDidFinishLaunching" "$work/lumbra.log" && break; sleep 0.05; done
    click_icon
    cold+=("$(wait_ms "$work/lumbra.log" "first tiles:" 1)")
    # Logged just after the first tiles (a build from before the phases were logged has none).
    for _ in $(seq 10); do grep -q "start phases:" "$work/lumbra.log" && break; sleep 0.05; done
    grep -a "start phases:" "$work/lumbra.log" | head -1 >>"$work/phases.txt" || true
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
  echo "lumbra, $files files (${items:-?} shown): cold ${cold_ms} ms ($(awk -v a="$cold_ms" -v b="$bare_cold_ms" 'BEGIN { printf "%.2f", a / b }')x the bare window; goal 150 ms), warm ${warm_ms} ms ($(awk -v a="$warm_ms" -v b="$bare_warm_ms" 'BEGIN { printf "%.2f", a / b }')x) (median of $runs)"
  [[ -s "$work/phases.txt" ]] && echo "  cold start phases (median): $(phase_medians "$work/phases.txt")"
  rm -rf "$home"
done

if [[ -n "${PFT_LARGE:-}" ]]; then
  files=200000
  prepare_home "$files" 180
  cold=() started=()
  : >"$work/phases.txt"
  for i in $(seq "$runs"); do
    run_lumbra "$work/lumbra.log"
    # Clicked the moment the icon is embedded (the tray grows from nothing to its size).
    for _ in $(seq 1000); do
      eval "$(xdotool getwindowgeometry --shell "$tray")"
      (( WIDTH > 8 )) && break
      sleep 0.005
    done
    click_icon
    cold+=("$(wait_ms "$work/lumbra.log" "first tiles:" 1)")
    # A build from before the start phases were logged gives the click's figure only.
    for _ in $(seq 10); do grep -q "start phases:" "$work/lumbra.log" && break; sleep 0.05; done
    line=$(grep -a "start phases:" "$work/lumbra.log" | head -1 || true)
    if [[ -n "$line" ]]; then
      echo "$line" >>"$work/phases.txt"
      started+=("$(sed -n 's/.*first tiles \([0-9.]*\)ms after process start.*/\1/p' <<<"$line")")
    fi
    stop "$lp"
    # The next start must find the icon gone, or it would click the old one.
    for _ in $(seq 200); do
      eval "$(xdotool getwindowgeometry --shell "$tray")"
      (( WIDTH <= 8 )) && break
      sleep 0.02
    done
  done
  cold_ms=$(printf '%s\n' "${cold[@]}" | median)
  if (( ${#started[@]} )); then
    started_ms=$(printf '%s\n' "${started[@]}" | median)
    started_text="process start -> first tiles ${started_ms} ms ($(awk -v a="$started_ms" 'BEGIN { printf "%.2f", a / 250 }')x the 250 ms goal)"
  else
    started_text="process start -> first tiles not logged by this build"
  fi
  echo "lumbra, $files files with its list cache (${items:-?} shown), cold, clicked at once: click -> first tiles ${cold_ms} ms, $started_text (median of $runs)"
  [[ -s "$work/phases.txt" ]] && echo "  cold start phases (median): $(phase_medians "$work/phases.txt")"
  rm -rf "$home"
fi
