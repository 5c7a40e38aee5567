#!/usr/bin/env bash
# Where a program's main thread sleeps while it runs: an off-CPU profile of that one thread, by the
# lock (or other wait) it slept in and by the thread that woke it.
#
#   bench/offcpu-main.sh [--cpus 0,1] [--busy N] [--window FROM TO]... [--out DIR]
#                        [--stack BYTES] [--top N] -- PROGRAM ARGS...
#
#   bench/offcpu-main.sh --window '^burst: begins' '^burst folder removed' \
#       --window '^slow burst.*: begins' '^slow burst folder removed' -- \
#       build/bench/bin/bench_pipeline_live MOUNT --saves 200 --renames 0 --burst 10000
#
# The program runs pinned to CPUS (taskset; default 0,1), with N busy loops pinned to the same cores
# when --busy is given (the machine loaded N / cores times over). In each window, from the first
# line of its output that matches FROM after the window before ended to the first that then matches
# TO (without a window: the whole run), perf records
# the scheduler's switches of the program's main thread (its pid) and every waking of it, each with
# the user stack of the thread the event ran on (`--call-graph dwarf`): the main thread's own stack
# where it went to sleep, and the waker's where it woke it (for a mutex, where it let go of it).
# Needs root (a system-wide tracepoint recording) and perf (Debian's linux-perf).
#
# The report (also in DIR/report.txt) splits the main thread's time off the CPU in the window into
# sleeps on the program's own mutexes (named by the first frame of the program's code that took
# the lock), glibc's allocator lock, Qt's mutexes, condition and futex waits, its idle waits (poll,
# nanosleep: the event loop or the benchmark's own idle loop) and the time it was runnable but
# waiting for a core (preempted, or woken and not yet running), each with its total, count and
# longest stretch; then the lock sleeps by the waking thread's name (a worker is named after its
# queue's label, shortened to 15 characters: `MetadataQuery.events` is `events`) with the frame of
# the waker's code that let the lock go; then the TOP longest stretches that are not idle waits.
# DIR (default a new folder under /tmp) keeps the program's output (run.log), each window's
# perf-N.data and the decoded events of all (perf.txt).
set -euo pipefail

cpus=0,1 busy=0 out='' stack=8192 top=15
froms=() tos=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --window) froms+=("$2"); tos+=("$3"); shift 3 ;;
    --out) out=$2; shift 2 ;;
    --stack) stack=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "offcpu-main: unknown option $1 (the program goes after --)" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { sed -n '2,9p' "$0" >&2; exit 2; }
command -v perf >/dev/null || { echo "offcpu-main: perf is missing (apt-get install linux-perf)" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "offcpu-main: needs root (system-wide scheduler tracepoints)" >&2; exit 1; }
out=${out:-$(mktemp -d /tmp/offcpu-main.XXXXXX)}
mkdir -p "$out"

busy_pids=()
perf_pid=''
cleanup() {
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [[ -n "$perf_pid" ]]; then kill -INT "$perf_pid" 2>/dev/null || true; wait "$perf_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

for ((i = 0; i < busy; ++i)); do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy_pids+=($!)
done

taskset -c "$cpus" "$@" >"$out/run.log" 2>&1 &
pid=$!
echo "offcpu-main: $* (pid $pid) on cores $cpus with $busy busy loop(s); output in $out" >&2

# Records into perf-N.data until stopped.
start_perf() {
  perf record -q -o "$out/perf-$1.data" -a --call-graph "dwarf,$stack" \
    -e sched:sched_switch --filter "prev_pid == $pid || next_pid == $pid" \
    -e sched:sched_waking --filter "pid == $pid" >"$out/perf-$1.log" 2>&1 &
  perf_pid=$!
  sleep 0.5  # perf has its events open before the phase goes on
}
stop_perf() {
  [[ -n "$perf_pid" ]] || return 0
  kill -INT "$perf_pid" 2>/dev/null || true
  wait "$perf_pid" 2>/dev/null || true
  perf_pid=''
}

# Waits until a line of the output after line $2 matches $1 (its number in `found`), or the program
# ends: false then.
wait_line() {
  while true; do
    found=$(tail -n +"$(($2 + 1))" "$out/run.log" | grep -n -E -m1 "$1" | cut -d: -f1 || true)
    if [[ -n "$found" ]]; then found=$((found + $2)); return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
}

if [[ ${#froms[@]} -eq 0 ]]; then
  start_perf 0
else
  after=0
  for i in "${!froms[@]}"; do
    wait_line "${froms[$i]}" "$after" || { echo "offcpu-main: the program ended before '${froms[$i]}'" >&2; break; }
    start_perf "$i"
    echo "offcpu-main: recording from line $found: $(sed -n "${found}p" "$out/run.log" | cut -c1-100)" >&2
    wait_line "${tos[$i]}" "$found" || true
    stop_perf
    after=${found:-$after}
    echo "offcpu-main: recording ended at line $after: $(sed -n "${after}p" "$out/run.log" | cut -c1-100)" >&2
  done
fi
rc=0
wait "$pid" || rc=$?
stop_perf
for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
busy_pids=()
cat "$out/run.log"
echo "offcpu-main: the program exited with $rc" >&2
ls "$out"/perf-*.data >/dev/null 2>&1 || exit 1

: >"$out/perf.txt"
for data in "$out"/perf-*.data; do
  echo "#window $data" >>"$out/perf.txt"
  perf script -i "$data" -F comm,tid,cpu,time,event,trace,ip,sym,dso >>"$out/perf.txt" 2>/dev/null
done
python3 - "$out/perf.txt" "$pid" "$top" <<'PY' | tee "$out/report.txt"
import collections, re, sys

path, main, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
head = re.compile(r'^(.*?)\s+(\d+)\s+\[(\d+)\]\s+([\d.]+):\s+(\S+):\s*(.*)$')
frame = re.compile(r'^\s*([0-9a-f]+)\s+(.*?)(?:\+0x[0-9a-f]+)?\s+\((.*)\)\s*$')

def events():
    ev = None
    for line in open(path, errors='replace'):
        line = line.rstrip('\n')
        if line.startswith('#window'):
            if ev: yield ev
            ev = None
            yield {'name': 'window', 'stack': []}
            continue
        m = head.match(line)
        if m and not line.startswith((' ', '\t')):
            if ev: yield ev
            comm, tid, cpu, t, name, trace = m.groups()
            ev = {'comm': comm.strip(), 'tid': int(tid), 't': float(t), 'name': name, 'trace': trace, 'stack': []}
        elif ev is not None:
            f = frame.match(line)
            if f: ev['stack'].append(list(f.groups()))
    if ev: yield ev

# A function inlined into another is printed with "(inlined)" for its file: it takes the file of
# the frame at the same address.
def resolved(ev):
    if ev['name'] == 'window': return ev
    files = {a: d for a, s, d in ev['stack'] if d != 'inlined'}
    ev['stack'] = [(s, files.get(a, d)) for a, s, d in ev['stack']]
    return ev

SYSTEM = ('libc.so', 'libstdc++', 'ld-linux', 'kernel.kallsyms', 'libpthread', 'libgcc', '[unknown]', '[vdso]')
def own(dso): return not any(s in dso for s in SYSTEM) and 'libQt6' not in dso and 'libglib' not in dso
def user(stack): return [(s, d) for s, d in stack if 'kernel.kallsyms' not in d]
def first_own(stack, after=0):
    for s, d in user(stack)[after:]:
        if own(d) and d != 'inlined' and not s.startswith(('std::', '__gnu_cxx::', 'operator new', 'operator delete')): return s
    return '?'

MUTEX = ('__lll_lock_wait', 'pthread_mutex_lock', '___pthread_mutex_lock', '__pthread_mutex_lock', 'lll_mutex_lock_optimized',
         'std::mutex::lock', '__gthread_mutex_lock')
ALLOC = ('malloc', 'free', '_int_free', '_int_malloc', 'arena_get2', 'tcache_init', 'realloc', 'calloc', 'cfree',
         '__libc_malloc', '__libc_free', '__libc_calloc', '__libc_realloc', '_int_realloc', 'malloc_consolidate',
         '__lll_lock_wait_private', 'arena_get', 'tcache_thread_shutdown', '_int_memalign', '__libc_memalign')
IDLE = ('poll', '__poll', 'ppoll', 'epoll_wait', 'select', 'nanosleep', 'clock_nanosleep', '__clock_nanosleep',
        '__GI___clock_nanosleep', '__GI___nanosleep', '__GI___poll', 'g_poll', '__GI___ppoll')
COND = ('pthread_cond_wait', 'pthread_cond_timedwait', '__pthread_cond_wait', '___pthread_cond_timedwait',
        'std::condition_variable::wait', '__pthread_cond_clockwait', 'futex_wait', '__futex_abstimed_wait_common')

def is_one(name, group):
    base = name.split('(')[0]
    return any(base == n or base.endswith('_' + n.lstrip('_')) or base.endswith(n) for n in group)

def classify(state, stack):
    if state.startswith('R'): return 'preempted (runnable, waiting for a core)', ''
    names = [s for s, _ in user(stack)]
    # The innermost wait decides: a mutex first (glibc's allocator takes its arena's lock with the
    # same futex wait), then Qt's mutexes, conditions, the idle waits.
    if any(is_one(s, ALLOC) for s in names[:6]): return 'glibc allocator lock', ''
    for i, s in enumerate(names):
        if is_one(s, MUTEX):
            return "the program's own mutexes", first_own(stack, i + 1)
        if 'QBasicMutex' in s or 'QMutex' in s or 'QRecursiveMutex' in s:
            return "Qt's mutexes", first_own(stack, i + 1)
    for i, s in enumerate(names):
        if is_one(s, COND): return 'condition and futex waits', first_own(stack, i + 1)
        if is_one(s, IDLE): return 'idle waits (event loop, the idle loop)', ''
    top = names[0] if names else (stack[0][0] if stack else '?')
    return 'other', top

stretches = []
off = None
span, first, last = 0.0, None, None
for ev in map(resolved, events()):
    if ev['name'] == 'window':
        if first is not None: span += last - first
        off, first = None, None
        continue
    if first is None: first = ev['t']
    last = ev['t']
    if ev['name'] == 'sched:sched_switch':
        tr = ev['trace']
        prev = int(re.search(r'prev_pid=(\d+)', tr).group(1))
        nxt = int(re.search(r'next_pid=(\d+)', tr).group(1))
        if prev == main:
            state = re.search(r'prev_state=(\S+)', tr).group(1)
            off = {'t': ev['t'], 'state': state, 'stack': ev['stack'], 'woke': None}
        elif nxt == main and off is not None:
            off['end'] = ev['t']
            stretches.append(off)
            off = None
    elif ev['name'] == 'sched:sched_waking' and off is not None and off['woke'] is None:
        if int(re.search(r'pid=(\d+)', ev['trace']).group(1)) == main:
            off['woke'] = {'t': ev['t'], 'comm': ev['comm'], 'tid': ev['tid'], 'stack': ev['stack']}

if not stretches:
    print('no switch of the main thread recorded'); sys.exit(0)
if first is not None: span += last - first
rows = collections.defaultdict(lambda: [0.0, 0, 0.0])
locks = collections.defaultdict(lambda: [0.0, 0, 0.0, collections.Counter()])
wakers = collections.defaultdict(lambda: [0.0, 0, 0.0, collections.Counter()])
queued = [0.0, 0, 0.0]
listed = []
for s in stretches:
    kind, where = classify(s['state'], s['stack'])
    w = s['woke']
    asleep = ((w['t'] if w else s['end']) - s['t']) * 1000
    wait = (s['end'] - w['t']) * 1000 if w else 0.0
    s.update(kind=kind, where=where, asleep=asleep)
    r = rows[kind]; r[0] += asleep; r[1] += 1; r[2] = max(r[2], asleep)
    if wait > 0:
        queued[0] += wait; queued[1] += 1; queued[2] = max(queued[2], wait)
    if kind in ("the program's own mutexes", "Qt's mutexes", 'glibc allocator lock', 'condition and futex waits'):
        key = (kind, where)
        l = locks[key]; l[0] += asleep; l[1] += 1; l[2] = max(l[2], asleep)
        name = w['comm'] if w else '(not woken by a waking: a timeout or a signal)'
        l[3][name] += asleep
        k = wakers[(kind, name)]; k[0] += asleep; k[1] += 1; k[2] = max(k[2], asleep)
        k[3][first_own(w['stack']) if w else '?'] += asleep
    if not kind.startswith('idle'):
        listed.append(s)

print(f'\nmain thread {main}: {len(stretches)} stretches off the CPU over {span:.2f} s recorded')
print(f'{"asleep in":58} {"total ms":>10} {"count":>7} {"longest ms":>11}')
for kind, (total, n, longest) in sorted(rows.items(), key=lambda kv: -kv[1][0]):
    print(f'{kind:58} {total:10.1f} {n:7d} {longest:11.1f}')
print(f'{"after a waking, runnable until it ran":58} {queued[0]:10.1f} {queued[1]:7d} {queued[2]:11.1f}')

print('\nlocks and waits, by where the main thread took them (its first frame of the program\'s own code)')
print(f'{"kind":28} {"total ms":>9} {"count":>6} {"longest":>8}  where / woken by')
for (kind, where), (total, n, longest, by) in sorted(locks.items(), key=lambda kv: -kv[1][0]):
    names = ', '.join(f'{c} {ms:.1f}' for c, ms in by.most_common(4))
    print(f'{kind[:28]:28} {total:9.1f} {n:6d} {longest:8.1f}  {where[:110]}\n{"":56}woken by: {names}')

print('\nlock and wait sleeps by the thread that woke the main thread')
print(f'{"kind":28} {"waker":16} {"total ms":>9} {"count":>6} {"longest":>8}  the waker\'s code where it woke it')
for (kind, name), (total, n, longest, at) in sorted(wakers.items(), key=lambda kv: -kv[1][0]):
    where = '; '.join(f'{f[:70]} {ms:.1f}' for f, ms in at.most_common(2))
    print(f'{kind[:28]:28} {name[:16]:16} {total:9.1f} {n:6d} {longest:8.1f}  {where}')

print(f'\nthe {top} longest stretches that are not idle waits')
for s in sorted(listed, key=lambda s: -s['asleep'])[:top]:
    w = s['woke']
    print(f"{s['asleep']:8.1f} ms  {s['kind']}: {s['where'][:90]}")
    if w: print(f"{'':13}woken by {w['comm']} ({w['tid']}) in {first_own(w['stack'])[:90]}")
PY
