#!/bin/bash
# Small files: RNFileManager's writers and readers in wexa-host against
# Node.js's fs and cp -r, in one run. The same script
# (tests/bench/files/files.js) runs on both sides:
#   new      COUNT (default 10000) new files of 100 bytes (writeFileSync),
#            on disk (DISK, default /var/tmp) and on tmpfs (SHM, default
#            /dev/shm); goal: 1.5x Node's time or less; and against Node
#            keeping what ours promises, that a new file appears whole and
#            never over anything ("node, whole": a temporary file linked
#            at the name, then unlinked);
#   replace  each of them replaced by new content; Node as a writer that
#            keeps the old or the new content whole after a crash does it
#            (a temporary file, fsync, rename); on disk SYNC_COUNT (default
#            500) files, as each waits for the disk; goal: 1.5x; and
#            against Node keeping the old file's owner, group and mode too
#            ("node, kept": fchown, fchmod; Node has no call for an ACL);
#   read     COUNT files of 100 bytes read whole (readFileSync); goal 1.3x;
#   copy     a folder of COUNT files of 100 bytes copied whole (copy with
#            recursive) against cp -r; goal 1.2x.
# Each side runs RUNS times (default 5), in turns (ours, the reference, the
# reference, ours, ...); printed are the medians of the time of the timed
# part (the script's own clock; cp's whole run) and of the CPU time of the
# process less that of a run doing nothing (COUNT 0), their ratios, and the
# load average before and after. Both sides print the same check, and the
# folders they leave (names, modes, contents) must be the same.
#
# Usage: scripts/bench-files.sh [-h|--help] [build dir]
#   The build dir defaults to build-rel (cmake -S . -B build-rel -G Ninja
#   -DCMAKE_BUILD_TYPE=Release -DVO_BUILD_BENCH=ON -DVO_SANITIZE=OFF); not a
#   sanitizer build. wexa-host and libvomod are built there when missing.
#   OURS_CPUS and REF_CPUS (taskset lists, say 4,5 and 6,7) pin the sides
#   to cores of their own on a machine doing other work. TASKS (default
#   "new replace read copy") picks some.
. "$(dirname "$0")/help.sh"
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-rel}
HOST=$BUILD/bin/wexa-host
SCRIPT=$ROOT/tests/bench/files/files.js

. "$ROOT/scripts/bench-host.sh"
bench_host "$BUILD" wexa-host vomod
. "$ROOT/scripts/env.sh"

python3 - "$HOST" "$SCRIPT" "${COUNT:-10000}" "${SYNC_COUNT:-500}" "${RUNS:-5}" "${DISK:-/var/tmp}" \
  "${SHM:-/dev/shm}" "${TASKS:-new replace read copy}" "${OURS_CPUS:-}" "${REF_CPUS:-}" <<'PY'
import hashlib, os, resource, shutil, statistics, subprocess, sys, tempfile, time

host, script, count, sync_count, runs, disk, shm, tasks, ours_cpus, ref_cpus = sys.argv[1:11]
count, sync_count, runs, tasks = int(count), int(sync_count), int(runs), tasks.split()

def pinned(cpus, argv):
    return (["taskset", "-c", cpus] if cpus else []) + argv

def run(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = (time.monotonic() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000
    if proc.returncode != 0:
        sys.exit("%s: status %d\n%s%s" % (" ".join(argv), proc.returncode, proc.stdout, proc.stderr[-2000:]))
    return proc.stdout.splitlines(), wall, cpu

def digest(folder):
    h = hashlib.sha256()
    for base, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        for f in sorted(files):
            p = os.path.join(base, f)
            h.update(os.path.relpath(p, folder).encode() + b"%o" % (os.lstat(p).st_mode & 0o7777))
            with open(p, "rb") as fh:
                h.update(fh.read())
    return h.hexdigest()[:16]

def make_files(folder, n):
    os.makedirs(folder, exist_ok=True)
    for i in range(n):
        with open(os.path.join(folder, "f%d.txt" % i), "w") as fh:
            fh.write(("file %d " % i).ljust(100, "s"))

# The reference's own task, where it keeps more than Node's plain calls.
ref_tasks = {"node, whole": "new-whole", "node, kept": "replace-kept"}

def script_side(name, task, folder, n):
    if name == "wexa-host":
        return pinned(ours_cpus, [host, "--load", "vomod", "--timeout", "600", script, task, folder, str(n)])
    return pinned(ref_cpus, ["node", script, ref_tasks.get(name, task), folder, str(n)])

# One case: (label, task, where, number of files, reference name).
cases = []
for task in tasks:
    if task in ("new", "replace"):
        keeping = "node, whole" if task == "new" else "node, kept"
        n = sync_count if task == "replace" else count
        cases.append((task + ", disk", task, disk, n, "node"))
        cases.append((task + ", disk", task, disk, n, keeping))
        cases.append((task + ", tmpfs", task, shm, count, "node"))
        cases.append((task + ", tmpfs", task, shm, count, keeping))
    elif task == "read":
        cases.append(("read, tmpfs", task, shm, count, "node"))
    elif task == "copy":
        cases.append(("copy -r, disk", task, disk, count, "cp -r"))
        cases.append(("copy -r, tmpfs", task, shm, count, "cp -r"))

print("load average before: %.2f %.2f %.2f" % os.getloadavg())
summary = []
for label, task, where, n, ref in cases:
    names = ["wexa-host", ref]
    results = {name: {"ms": [], "cpu": [], "base": []} for name in names}
    checks = {}
    shared = tempfile.mkdtemp(prefix="bench-files-", dir=where)
    if task == "read":
        make_files(shared, n)
    if task == "copy":
        make_files(os.path.join(shared, "src"), n)
    for i in range(runs):
        for name in (names if i % 2 == 0 else list(reversed(names))):
            if task in ("read", "copy"):
                folder = shared
            else:
                folder = tempfile.mkdtemp(prefix="side-", dir=shared)
            if task == "copy" and ref == name:
                lines, wall, cpu = run(pinned(ref_cpus, ["cp", "-r", os.path.join(folder, "src"),
                                                         os.path.join(folder, "copy")]))
                lines = ["check copy", "ms %.3f" % wall]
                base_argv = pinned(ref_cpus, ["cp", "-r", os.path.join(folder, "empty"), os.path.join(folder, "copy0")])
                os.makedirs(os.path.join(folder, "empty"), exist_ok=True)
            else:
                lines, wall, cpu = run(script_side(name, task, folder, n))
                base_argv = script_side(name, task, tempfile.mkdtemp(prefix="base-", dir=shared), 0)
            check = [l for l in lines if l.startswith("check ")]
            ms = [float(l.split()[1]) for l in lines if l.startswith("ms ")]
            if len(ms) != 1 or len(check) != 1:
                sys.exit("%s printed %r" % (name, lines))
            left = digest(os.path.join(folder, "copy") if task == "copy" else folder) if task != "read" else ""
            check = check[0] + " " + left
            checks.setdefault(name, check)
            if check != checks[name]:
                sys.exit("%s: %s printed %r, before %r" % (label, name, check, checks[name]))
            results[name]["ms"].append(ms[0])
            results[name]["cpu"].append(cpu)
            _, _, base = run(base_argv)
            results[name]["base"].append(base)
            if task == "copy":
                for d in ("copy", "copy0", "empty"):
                    shutil.rmtree(os.path.join(folder, d), ignore_errors=True)
            elif task != "read":
                shutil.rmtree(folder)
    shutil.rmtree(shared)
    if checks[names[0]] != checks[names[1]]:
        sys.exit("%s: the sides differ: %r against %r" % (label, checks[names[0]], checks[names[1]]))
    med = {}
    for name in names:
        r = results[name]
        med[name] = (statistics.median(r["ms"]), statistics.median(r["cpu"]) - statistics.median(r["base"]))
    summary.append("%-15s %6d files: wexa-host %8.1f ms (CPU %7.1f), %-11s %8.1f ms (CPU %7.1f): time %.2fx, CPU %.2fx"
                   % (label, n, med["wexa-host"][0], med["wexa-host"][1], ref, med[ref][0], med[ref][1],
                      med["wexa-host"][0] / med[ref][0],
                      med["wexa-host"][1] / med[ref][1] if med[ref][1] > 0 else 0))
    print(summary[-1], flush=True)
print("(medians of %d runs each, in turns; both sides' checks and folders equal)" % runs)
print("load average after: %.2f %.2f %.2f" % os.getloadavg())
PY
