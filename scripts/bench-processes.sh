#!/bin/bash
# Programs started by a script one after the other, with and without
# processes left running beside them: COUNT (default 500) short programs
# (`sh -c "exit 3"`) through the process module (tests/bench/processes/
# programs.js, run by wexa-host) and through Node's child_process
# (programs_node.js), each first with no other process and then after a
# program has left SLEEPERS (default 300) sleeping processes behind (the
# host's, its subreaper's, once that program has ended). RUNS (default 5)
# runs of each, all four in turns; prints the median time of the COUNT
# programs inside the script, the median CPU time (user + system) of the
# whole run with its children, and how the runs with sleepers compare with
# those without. Every run's exit codes must add up to 3 x COUNT.
#
# Usage: scripts/bench-processes.sh [build dir] [other build dir]
#   The build dir defaults to build-bench (Release, no sanitizers); what is
#   missing there is configured and built. A second build (an earlier
#   commit's, say) runs in the same turns.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
OTHER=${2:-}

. "$ROOT/scripts/bench-host.sh"
bench_host "$BUILD" wexa-host vomod

. "$ROOT/scripts/env.sh"
python3 - "$ROOT/tests/bench/processes" "$BUILD" "${RUNS:-5}" "${COUNT:-500}" "${SLEEPERS:-300}" $OTHER <<'PY'
import os, resource, statistics, subprocess, sys

folder, build, runs, count, sleepers = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
def host(build):
    return [os.path.join(build, "bin", "wexa-host"), "--load", "vomod", os.path.join(folder, "programs.js")]
sides = [("wexa-host", host(build))]
if len(sys.argv) > 6:
    sides.append(("other", host(sys.argv[6])))
    print("other: %s" % sys.argv[6])
sides.append(("node", ["node", os.path.join(folder, "programs_node.js")]))
cases = [("none", "0"), ("sleepers", sleepers)]
results = {(name, case): [] for name, _ in sides for case, _ in cases}

def run(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0 or proc.stderr.strip():
        sys.exit("%s: status %d, %r" % (argv, proc.returncode, proc.stderr[:400]))
    ms, total = proc.stdout.split()
    if int(total) != 3 * int(count):
        sys.exit("%s: exit codes add up to %s" % (argv, total))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return float(ms), cpu * 1000

print("load: %s" % open("/proc/loadavg").read().split()[0])
for i in range(runs):
    order = sides if i % 2 == 0 else list(reversed(sides))
    for case, n in cases:
        for name, argv in order:
            results[(name, case)].append(run(argv + [count, n]))

print("%s programs one after the other, medians of %d runs" % (count, runs))
medians = {}
for name, _ in sides:
    for case, n in cases:
        loop = statistics.median([l for l, _ in results[(name, case)]])
        cpu = statistics.median([c for _, c in results[(name, case)]])
        medians[(name, case)] = loop
        print("%-10s %-5s sleepers  programs %8.1f ms (%.2f ms each)  cpu %8.1f ms"
              % (name, n, loop, loop / int(count), cpu))
for name, _ in sides:
    print("%-10s with %s sleepers / with none: %.2f" % (name, sleepers, medians[(name, "sleepers")] / medians[(name, "none")]))
for name, _ in sides[:-1]:
    for case, n in cases:
        print("%s / node, %s sleepers: %.2f" % (name, n, medians[(name, case)] / medians[("node", case)]))
PY
