#!/bin/bash
# Module calls from a script (tests/bench/calls/calls.js, run by wexa-host
# with the test module library): COUNT (default 100000) rounds of a call
# that runs on the GUI thread followed by one of the same module that runs
# on the script thread ("alternate"), and COUNT script-thread calls alone
# ("script"). RUNS (default 7) runs of each, in turns with the same runs of
# a second build when one is given (an earlier commit's, say); prints the
# median time the loop took inside the script and the median CPU time
# (user + system) of the whole run.
#
# Usage: scripts/bench-calls.sh [build dir] [other build dir]
#   The build dir defaults to build-bench (Release, -DVO_BUILD_BENCH=ON, no
#   sanitizers); what is missing there is configured and built.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
OTHER=${2:-}

if [ ! -x "$BUILD/bin/wexa-host" ] || [ ! -e "$BUILD/lib/libwexatestmod.so" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF >/dev/null
  cmake --build "$BUILD" -j3 --target wexa-host wexatestmod >/dev/null
fi

. "$ROOT/scripts/env.sh"
python3 - "$ROOT/tests/bench/calls/calls.js" "${RUNS:-7}" "${COUNT:-100000}" "$BUILD" $OTHER <<'PY'
import os, resource, statistics, subprocess, sys

script, runs, count, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
sides = [(os.path.normpath(b), b) for b in builds]
modes = ["alternate", "script"]
results = {(name, mode): [] for name, _ in sides for mode in modes}

def run(build, mode):
    argv = [os.path.join(build, "bin", "wexa-host"), "--load",
            os.path.join(build, "lib", "libwexatestmod.so"), script, mode, count]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # The test module logs its own end (I/wtest); anything else is wrong.
    errors = [l for l in proc.stderr.splitlines() if l.strip() and not l.startswith("I/wtest:")]
    if proc.returncode != 0 or errors:
        sys.exit("%s %s: status %d, %r" % (build, mode, proc.returncode, proc.stderr[:400]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return float(proc.stdout.strip()), cpu * 1000

for i in range(runs):
    order = sides if i % 2 == 0 else list(reversed(sides))
    for mode in modes:
        for name, build in order:
            results[(name, mode)].append(run(build, mode))

print("%s calls a loop, medians of %d" % (count, runs))
for mode in modes:
    for name, _ in sides:
        loop = statistics.median([l for l, _ in results[(name, mode)]])
        cpu = statistics.median([c for _, c in results[(name, mode)]])
        print("%-10s %-28s loop %8.1f ms  cpu %8.1f ms  (%.2f us a round)"
              % (mode, name, loop, cpu, loop * 1000 / int(count)))
PY
