#!/bin/bash
# Start-up of an empty script with libvogui loaded (wexa-host --load vogui)
# against a bare QApplication with a QJSEngine running the same file
# (bench_startup_ref; the script only calls wexa.exit(0), which both sides
# answer by leaving their event loop), offscreen, in one run: RUNS (default 7) runs of each
# side in turns, the median wall time, CPU time (user + system) and peak
# resident memory of each, and their ratio (goal: 1.3 or less). Both sides
# must end with status 0 and print nothing. The load average before and
# after the runs is printed with them: time ratios move with the load; the
# median count of page faults (minor faults, what the process first touches)
# of each side does not, and a fresh page costs much in a virtual machine.
# Beside the ratio of the medians, the median of the ratios of each turn
# (the two sides run one after the other, under the same load) with its
# quartiles: the steadier figure on a busy machine.
#
# Usage: scripts/bench-startup.sh [build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); what is missing there is configured and built.
#   BASE=OTHER-BUILD adds that build's wexa-host (with its own libraries) as
#   a third side in the same turns: the build before a change, say.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}

if [ ! -x "$BUILD/bin/bench_startup_ref" ] || [ ! -x "$BUILD/bin/wexa-host" ] || [ ! -e "$BUILD/lib/libvogui.so" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target bench_startup_ref wexa-host vogui >/dev/null
fi

. "$ROOT/scripts/env.sh"
SCRIPT=$ROOT/tests/bench/startup/empty.js
python3 - "$BUILD" "$SCRIPT" "${RUNS:-7}" "${BASE:-}" <<'PY'
import os, resource, statistics, subprocess, sys, time

build, script, runs, base = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sides = {
    "libvogui": [os.path.join(build, "bin", "wexa-host"), "--load", "vogui", script],
    "reference": [os.path.join(build, "bin", "bench_startup_ref"), script],
}
if base:
    sides["base"] = [os.path.join(base, "bin", "wexa-host"), "--load", "vogui", script]
results = {name: [] for name in sides}
load_before = open("/proc/loadavg").read().split()[:3]

def run(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    return proc.returncode, out + err, wall

for i in range(runs):
    order = list(sides) if i % 2 == 0 else list(reversed(list(sides)))
    for name in order:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        code, output, wall = run(sides[name])
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        faults = after.ru_minflt - before.ru_minflt
        if code != 0 or output.strip():
            sys.exit("%s: status %d, output %r" % (name, code, output[:400]))
        results[name].append((wall, cpu, faults))

# Peak resident memory: one more run of each, alone.
def peak(argv):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])

print("load average %s before the runs, %s after" % (" ".join(load_before),
                                                    " ".join(open("/proc/loadavg").read().split()[:3])))
med = {}
for name in sides:
    walls = [w for w, _, _ in results[name]]
    cpus = [c for _, c, _ in results[name]]
    faults = [f for _, _, f in results[name]]
    med[name] = (statistics.median(walls), statistics.median(cpus), peak(sides[name]), statistics.median(faults))
    print("%-10s wall %6.1f ms  cpu %6.1f ms  peak rss %7d kB  page faults %5d  (median of %d)"
          % (name, med[name][0] * 1000, med[name][1] * 1000, med[name][2], med[name][3], runs))
def quartiles(values):
    values = sorted(values)
    return tuple(values[int(q * (len(values) - 1) + 0.5)] for q in (0.25, 0.5, 0.75))

for other in [n for n in sides if n != "libvogui"]:
    print("libvogui / %s: wall %.2fx  cpu %.2fx  memory %.2fx  page faults %.2fx"
          % (other, med["libvogui"][0] / med[other][0], med["libvogui"][1] / med[other][1],
             med["libvogui"][2] / med[other][2], med["libvogui"][3] / med[other][3]))
    turns = list(zip(results["libvogui"], results[other]))
    wall = quartiles([a[0] / b[0] for a, b in turns])
    cpu = quartiles([a[1] / b[1] for a, b in turns])
    print("  by turn: wall %.2fx (%.2f-%.2f)  cpu %.2fx (%.2f-%.2f)"
          % (wall[1], wall[0], wall[2], cpu[1], cpu[0], cpu[2]))
PY
