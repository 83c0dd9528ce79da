#!/bin/bash
# Decoding UTF-8 in a script: TextDecoder of wexa-host against Node.js's, in
# one run. The same script (tests/bench/text/decode.js) makes about MIB
# mebibytes (default 10) of UTF-8 of mixed text (two fifths of the bytes
# ASCII, the rest two-, three- and four-byte characters), decodes them once
# and prints the bytes, the characters, a hash of the text and whether it
# is what was encoded, which must be the same on both sides; then decodes
# them ROUNDS times (default 10) and prints the time per decode by its own
# clock. Each side runs RUNS times
# (default 7), in turns (ours, node, node, ours, ...); printed are the
# medians of the time per decode, the CPU time per decode (user + system of
# the process, less that of a run without the timed decodes, divided by
# ROUNDS) and their ratios to Node's (goal: 2 or less), with the load
# average before and after.
#
# Usage: scripts/bench-text.sh [-h|--help] [build dir]
#   The build dir defaults to build-rel (cmake -S . -B build-rel -G Ninja
#   -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF); not a
#   sanitizer build. wexa-host and libvomod (which it loads, as a script
#   would) are built there when missing.
#   OURS_CPUS and REF_CPUS (taskset lists, say 4,5 and 6,7) pin the sides
#   to cores of their own on a machine doing other work.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-rel}
HOST=$BUILD/bin/wexa-host
SCRIPT=$ROOT/tests/bench/text/decode.js

. "$ROOT/scripts/bench-host.sh"
bench_host "$BUILD" wexa-host vomod
. "$ROOT/scripts/env.sh"

python3 - "$HOST" "$SCRIPT" "${MIB:-10}" "${ROUNDS:-10}" "${RUNS:-7}" "${OURS_CPUS:-}" "${REF_CPUS:-}" <<'PY'
import os, resource, statistics, subprocess, sys

host, script, mib, rounds, runs, ours_cpus, ref_cpus = sys.argv[1:8]
rounds, runs = int(rounds), int(runs)

def pinned(cpus, argv):
    return (["taskset", "-c", cpus] if cpus else []) + argv

def side(name, n):
    if name == "wexa-host":
        return pinned(ours_cpus, [host, "--load", "vomod", "--timeout", "600", script, mib, str(n)])
    return pinned(ref_cpus, ["node", script, mib, str(n)])

def run(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if proc.returncode != 0:
        sys.exit("%s: status %d\n%s%s" % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr[-2000:]))
    return proc.stdout.splitlines(), cpu

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
names = ["wexa-host", "node"]
results = {name: {"ms": [], "cpu": [], "base": []} for name in names}
checks = {}
for i in range(runs):
    order = names if i % 2 == 0 else list(reversed(names))
    for name in order:
        lines, cpu = run(side(name, rounds))
        check = [l for l in lines if not l.startswith("ms ")]
        ms = [float(l.split()[1]) for l in lines if l.startswith("ms ")]
        if len(ms) != 1 or len(check) != 1:
            sys.exit("%s printed %r" % (name, lines))
        checks.setdefault(name, check[0])
        if check[0] != checks[name]:
            sys.exit("%s printed %r, before %r" % (name, check[0], checks[name]))
        results[name]["ms"].append(ms[0])
        results[name]["cpu"].append(cpu)
        # The same without the timed decodes: what the rest costs.
        _, base = run(side(name, 0))
        results[name]["base"].append(base)
if checks["wexa-host"] != checks["node"]:
    sys.exit("the sides decoded differently: %r against %r" % (checks["wexa-host"], checks["node"]))
print("both: " + checks["node"])
med = {}
for name in names:
    r = results[name]
    ms = statistics.median(r["ms"])
    cpu = (statistics.median(r["cpu"]) - statistics.median(r["base"])) * 1000 / rounds
    med[name] = (ms, cpu)
    print("%-9s %8.2f ms a decode (%s), CPU %8.2f ms a decode  (median of %d runs of %d decodes of %s MiB)"
          % (name, ms, " ".join("%.1f" % v for v in sorted(r["ms"])), cpu, runs, rounds, mib))
print("wexa-host / node: time %.2fx, CPU %.2fx"
      % (med["wexa-host"][0] / med["node"][0], med["wexa-host"][1] / med["node"][1] if med["node"][1] > 0 else 0))
print("load average after: %.2f %.2f %.2f" % os.getloadavg())
PY
