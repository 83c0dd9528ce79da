#!/bin/bash
# Settings files: RNSettings in wexa-host against plain QSettings (Qt's INI
# format) behind the same two calls, in one run. The same script
# (tests/bench/settings/settings.js) runs on both sides, one call per group
# of KEYS keys (default 100):
#   make    a new file written group after group, GROUP_COUNT (default 200)
#           writes, the file growing with each;
#   update  that file, one key of each group rewritten, a write per group
#           (each stores the whole file again);
#   acl     update on a file with an ACL entry (setfacl -m u:daemon:r), which
#           each write keeps (plain QSettings drops it);
#   read    that file read group after group in a fresh process (the first
#           read parses the whole file);
#   large   a file of LARGE_GROUP_COUNT (default 2000) groups read the same way.
# The files read and updated are made once, by the reference, and copied
# for each run. Each side runs RUNS times (default 7), in turns; printed
# are the medians of the timed part (the script's own clock) and of the
# CPU time of the whole process, their ratios, and the load average before
# and after. Every side prints the same check, and the files that make and
# update leave must be the same bytes.
#
# Usage: scripts/bench-settings.sh [-h|--help] [build dir]
#   The build dir defaults to build-rel (cmake -S . -B build-rel -G Ninja
#   -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF); not a
#   sanitizer build. BASE=OTHER-BUILD runs that build's wexa-host (with its
#   own libvomod) as a third side in the same turns: the build before a
#   change, say. DIR (default /dev/shm) holds the files; TASKS (default
#   "make update acl read large") picks some.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-rel}
SCRIPT=$ROOT/tests/bench/settings/settings.js

. "$ROOT/scripts/bench-host.sh"
bench_host "$BUILD" wexa-host vomod
[ -x "$BUILD/bin/bench_settings_ref" ] || cmake --build "$BUILD" -j3 --target bench_settings_ref >/dev/null
if [ -n "${BASE:-}" ] && [ ! -x "$BASE/bin/wexa-host" ]; then
  echo "no $BASE/bin/wexa-host" >&2
  exit 2
fi
. "$ROOT/scripts/env.sh"

python3 - "$BUILD" "$SCRIPT" "${BASE:-}" "${GROUP_COUNT:-200}" "${KEY_COUNT:-100}" "${LARGE_GROUP_COUNT:-2000}" \
  "${RUNS:-7}" "${DIR:-/dev/shm}" "${TASKS:-make update acl read large}" <<'PY'
import hashlib, os, resource, shutil, statistics, subprocess, sys, tempfile, time

build, script, base, groups, keys, large, runs, folder, tasks = sys.argv[1:10]
groups, keys, large, runs, tasks = int(groups), int(keys), int(large), int(runs), tasks.split()

sides = {
    "ours": [os.path.join(build, "bin", "wexa-host"), "--load", "vomod", script],
    "qsettings": [os.path.join(build, "bin", "bench_settings_ref"), script],
}
if base:
    sides["base"] = [os.path.join(base, "bin", "wexa-host"), "--load", "vomod", script]

def run(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000
    lines = proc.stdout.splitlines()
    ms = [l for l in lines if l.startswith("ms ")]
    check = [l for l in lines if l.startswith("check ")]
    if proc.returncode != 0 or not ms or not check:
        sys.exit("%s: status %d\n%s%s" % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr[-2000:]))
    return check[0], float(ms[0].split()[1]), cpu

def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]

work = tempfile.mkdtemp(prefix="vo-settings-bench.", dir=folder)
try:
    # The files read and updated, made once by the reference.
    made = {}
    for name, n in (("small", groups), ("large", large)):
        path = os.path.join(work, name + ".ini")
        run(sides["qsettings"] + ["make", path, str(n), str(keys)])
        made[name] = path

    print("load average at the start: %s" % open("/proc/loadavg").read().split()[:3])
    for task in tasks:
        n = large if task == "large" else groups
        source = made["large"] if task == "large" else (made["small"] if task != "make" else None)
        step = {"large": "read", "acl": "update"}.get(task, task)
        times = {s: [] for s in sides}
        cpus = {s: [] for s in sides}
        checks, files = {}, {}
        for _ in range(runs):
            for side, argv in sides.items():
                path = os.path.join(work, "%s-%s.ini" % (side, task))
                for p in (path, path + ".lock"):
                    if os.path.exists(p):
                        os.remove(p)
                if source:
                    shutil.copyfile(source, path)
                if task == "acl":
                    subprocess.run(["setfacl", "-m", "u:daemon:r", path], check=True)
                check, ms, cpu = run(argv + [step, path, str(n), str(keys)])
                times[side].append(ms)
                cpus[side].append(cpu)
                checks.setdefault(side, check)
                files.setdefault(side, digest(path))
        if len(set(checks.values())) != 1:
            sys.exit("%s: the sides differ: %s" % (task, checks))
        if len(set(files.values())) != 1:
            sys.exit("%s: the files left differ: %s" % (task, files))
        med = {s: (statistics.median(times[s]), statistics.median(cpus[s])) for s in sides}
        print("%-7s %s (%d groups of %d keys, %d bytes)"
              % (task, checks["ours"], n, keys, os.path.getsize(os.path.join(work, "ours-%s.ini" % task))))
        for side in sides:
            print("  %-10s %8.1f ms  cpu %8.1f ms  (medians of %d)" % (side, med[side][0], med[side][1], runs))
        for other in [s for s in sides if s != "ours"]:
            print("  ours / %s: %.2fx  cpu %.2fx"
                  % (other, med["ours"][0] / max(med[other][0], 0.5), med["ours"][1] / med[other][1]))
    print("load average at the end: %s" % open("/proc/loadavg").read().split()[:3])
finally:
    shutil.rmtree(work)
PY
