# Sourced by the benchmarks that drive the running program through its tray icon. Needs `root`,
# `session_name` (for messages) and `session_keep` (non-empty: keep the work folder). Gives the
# release's version and build number, a private X display with a tray (Xvfb and trayer on a free
# display), `work` (a temporary folder), `pids` (killed at exit), fail(), click_icon() and
# make_recent_home().
release_version=$(sed -n 's/^project(Lumbra VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
release_build=$(sed -n 's/^set(LUMBRA_BUILD_NUMBER "\([0-9]*\)")/\1/p' "$root/CMakeLists.txt")

display=""
for n in $(seq 170 230); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "$session_name: no free X display" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n "$session_keep" ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$session_name: $*" >&2; exit 1; }

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
  >/dev/null 2>&1 &
pids+=($!)
tray=""
for _ in $(seq 50); do
  for w in $(xdotool search --class trayer 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    (( HEIGHT == 32 )) && { tray=$w; break; }
  done
  [[ -n "$tray" ]] && break
  sleep 0.1
done
[[ -n "$tray" ]] || fail "trayer did not map"

# Clicks the tray's only icon once it is embedded (the tray grows from nothing to its size).
click_icon() {
  for _ in $(seq 200); do
    eval "$(xdotool getwindowgeometry --shell "$tray")"
    (( WIDTH > 8 )) && break
    sleep 0.05
  done
  (( WIDTH > 8 )) || fail "no icon in the tray"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
}

# Makes a `bench/gen-tree` home of $2 files at $1 (its top folders are the home's own: Documents,
# Downloads, Pictures, ...), every item within the last 90 days so each is a recent item, with
# settings that skip the first start and the release notes.
make_recent_home() {
  local home=$1 files=$2
  python3 "$root/bench/gen-tree" "$home" --files "$files" --folders $((files / 10)) >/dev/null
  mkdir -p "$home/.config/com.qendro.Lumbra" "$work/run"
  chmod 700 "$work/run"
  printf '{\n  "openMainWndOnStart": false,\n  "preludePassed": true,\n  "WhatsNew.lastLaunchedVersion": "%s",\n  "WhatsNew.lastLaunchedBuild": "%s"\n}\n' \
    "$release_version" "$release_build" >"$home/.config/com.qendro.Lumbra/defaults.json"
  python3 - "$home" <<'PY'
import os, random, sys, time
rng, now = random.Random(9), time.time()
for folder, dirs, names in os.walk(sys.argv[1], topdown=False):
    for name in names + dirs:
        t = now - rng.random() * 90 * 86400
        os.utime(os.path.join(folder, name), (t, t), follow_symlinks=False)
PY
}
