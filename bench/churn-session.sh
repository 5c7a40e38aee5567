#!/usr/bin/env bash
# A working session of file churn against a running Lumbra: does the work follow the files that
# exist, or the history?
#
#   bench/churn-session.sh [--minutes N] [--files N]   (default 10 minutes, a home of 2,000 files;
#                                                        LUMBRA_BIN=<program> runs that build)
#
# On a private Xvfb display with trayer as the tray host, in a private HOME that is a bench/gen-tree
# tree dated over the last 90 days, Lumbra loads its recents; then for N minutes a driver does about
# 23 file operations a second in the watched folders: creates, saves in place, saves by rename (a
# temporary file renamed onto the name), renames, deletes, a burst of 30 new files every 20 s and a
# 50 MB copy every minute, keeping the number of files about level. Every 30 s the tray icon is
# clicked and the panel's "first tiles: <ms>ms after the tray click" line ("perf" log) is awaited;
# the panel is hidden again a second later.
# Once a minute it prints: the recents input (the corpus, from the last "refresh filter+sort ... for
# N items" line) against the files that exist under the home (not hidden), the size and entry count
# of each store (defaults.json, FileActivityStore.json, cold_meta_v1.json, url_fixer_v1.json,
# spotlight_cache_v4.json), the process's CPU over the minute (% of one core, /proc/<pid>/stat) and
# its resident memory, and the panel's click-to-tiles times of the minute.
# Goals: the corpus within a few percent of the files that exist and qualify at the end; every store
# within 2x its size after the first minute; CPU at most 25 % of a core on average; resident memory
# flat after the first minute (at most 1 MB/min); the panel within 100 ms of a click throughout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=10 files=2000
while (( $# )); do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "usage: bench/churn-session.sh [--minutes N] [--files N]" >&2; exit 2 ;;
  esac
done
if [[ -z "${LUMBRA_BIN:-}" ]]; then
  "$root/scripts/build" bench lumbra lumbra-thumbnailer >/dev/null
  LUMBRA_BIN="$root/build/bench/bin/lumbra"
fi
session_name=churn-session session_keep=${CHURN_KEEP:-}
source "$root/bench/tray-session.sh"

home="$work/home"
make_recent_home "$home" "$files"

log="$work/lumbra.log"
env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/run" \
  QT_QPA_PLATFORM=xcb LUMBRA_LOG_STDERR=1 "$LUMBRA_BIN" >"$log" 2>&1 &
lp=$!
pids+=($lp)
for _ in $(seq 600); do grep -q "refresh filter+sort" "$log" && break; sleep 0.1; done
grep -q "refresh filter+sort" "$log" || fail "the recents did not load within 60 s"
sleep 3  # the load's background re-query and writes settle before the session starts

# The session's driver: its own process, paced by the clock, seeded.
python3 - "$home" "$minutes" >"$work/driver.log" 2>&1 <<'PY' &
import os, random, shutil, sys, time
home, minutes = sys.argv[1], float(sys.argv[2])
rng = random.Random(37)
folders = [os.path.join(home, d, "churn") for d in ("Documents", "Downloads", "Desktop")]
for f in folders: os.makedirs(f, exist_ok=True)
live, serial = [], [0]
def new_name(ext=None):
    serial[0] += 1
    return os.path.join(rng.choice(folders), "f%06d.%s" % (serial[0], ext or rng.choice(["txt", "md", "pdf", "png", "csv"])))
def write(path, size=2048):
    with open(path, "wb") as out: out.write(os.urandom(size))
def create():
    p = new_name(); write(p); live.append(p)
def save_in_place():
    if live: write(rng.choice(live))
def save_by_rename():
    if not live: return
    p = rng.choice(live); tmp = p + ".sb-%d.tmp" % serial[0]; serial[0] += 1
    write(tmp); os.replace(tmp, p)
def rename():
    if not live: return
    i = rng.randrange(len(live)); q = new_name(live[i].rsplit(".", 1)[1])
    os.replace(live[i], q); live[i] = q
def delete():
    if live: os.remove(live.pop(rng.randrange(len(live))))
ops = [(create, 25), (save_in_place, 30), (save_by_rename, 15), (rename, 10), (delete, 20)]
table = [op for op, w in ops for _ in range(w)]
start = time.monotonic(); n = 0; next_burst = 20.0; next_copy = 60.0
big = os.path.join(home, ".churn-50mb"); write(big, 50 << 20)
while time.monotonic() - start < minutes * 60:
    t = time.monotonic() - start
    if t >= next_burst:
        for _ in range(30): create()
        # As many go again, so the tree stays about level.
        for _ in range(30): delete()
        next_burst += 20.0
    if t >= next_copy:
        dst = new_name("bin"); shutil.copyfile(big, dst); live.append(dst)
        next_copy += 60.0
    rng.choice(table)()
    # Creates and deletes balance around the starting count.
    while len(live) > 400: delete()
    n += 1
    time.sleep(max(0.0, start + n / 23.0 - time.monotonic()))
print("operations", n, "files left", len(live), flush=True)
PY
dp=$!
pids+=($dp)

data="$home/.local/share"
store_line() {  # name path kind
  local name=$1 path=$2 kind=$3 bytes entries
  if [[ -f "$path" ]]; then
    bytes=$(stat -c %s "$path")
    entries=$(python3 - "$path" "$kind" <<'PY'
import json, sys
path, kind = sys.argv[1], sys.argv[2]
try:
    d = json.load(open(path))
except Exception:
    print("?"); sys.exit()
if kind == "defaults":
    t = d.get("spotlightUrlFixerCacheJSON")
    print(len(json.loads(t)) if isinstance(t, str) and t else 0)
elif kind == "cold":
    print(len(d.get("entries", [])))
elif isinstance(d, dict):
    print(len(d.get("items", d)) if "items" in d else len(d))
else:
    print(len(d))
PY
)
    printf '%s %s B/%s' "$name" "$bytes" "$entries"
  else
    printf '%s -' "$name"
  fi
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$lp/stat"; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$lp/status"; }
existing() { find "$home" -path "$home/.*" -prune -o -type f -print | wc -l; }
hz=$(getconf CLK_TCK)

echo "churn session: ${minutes} min, home of $files files, lumbra $LUMBRA_BIN, load $(uptime | sed 's/.*load average: //')"
echo "minute | corpus / files existing | stores (bytes/entries) | CPU % | RSS MB | panel click→tiles ms"
clicks=0
prev_ticks=$(cpu_ticks) prev_t=$(date +%s.%N)
for m in $(seq "$minutes"); do
  opened=()
  for half in 1 2; do
    # Click at the start of each half-minute, hide a second after the tiles came, then wait.
    t0=$(date +%s.%N)
    if kill -0 "$lp" 2>/dev/null; then
      click_icon
      clicks=$((clicks + 1))
      ms=""
      for _ in $(seq 100); do
        if (( $(grep -ac "first tiles:" "$log" || true) >= clicks )); then
          ms=$(grep -a "first tiles:" "$log" | tail -1 | sed -n 's/.*: \([0-9.]*\)ms after the tray click.*/\1/p'); break
        fi
        sleep 0.05
      done
      if [[ -z "$ms" ]]; then
        opened+=("none")
        clicks=$(grep -ac "first tiles:" "$log" || true)
      else
        opened+=("$ms")
      fi
      sleep 1
      click_icon  # hide
    fi
    sleep "$(awk -v t0="$t0" -v now="$(date +%s.%N)" 'BEGIN { s = 30 - (now - t0); print (s > 0 ? s : 0) }')"
  done
  kill -0 "$lp" 2>/dev/null || fail "lumbra ended during minute $m (log: $log)"
  ticks=$(cpu_ticks) t=$(date +%s.%N)
  cpu=$(awk -v a="$prev_ticks" -v b="$ticks" -v t0="$prev_t" -v t1="$t" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / (t1 - t0) }')
  prev_ticks=$ticks prev_t=$t
  corpus=$(grep -a "refresh filter+sort" "$log" | tail -1 | sed -n 's/.* for \([0-9]*\) items.*/\1/p')
  echo "$m | ${corpus:-?} / $(existing) | $(store_line defaults "$home/.config/com.qendro.Lumbra/defaults.json" defaults), $(store_line activity "$data/com.qendro.Lumbra/FileActivityStore.json" map), $(store_line cold "$data/Lumbra/cold_meta_v1.json" cold), $(store_line fixer "$data/Lumbra/url_fixer_v1.json" list), $(store_line list "$data/Lumbra/spotlight_cache_v4.json" map) | $cpu | $(( $(rss_kb) / 1024 )) | ${opened[*]}"
done
wait "$dp" 2>/dev/null || true
cat "$work/driver.log"
