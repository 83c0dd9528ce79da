// Settings files written, rewritten and read through RNSettings (format 1,
// INI), one call per group, the way a script keeps its settings. The same
// file runs in wexa-host and in bench_settings_ref (plain QSettings behind
// the same two calls). Prints "check ..." (the same on both sides; the
// bench script also compares the files left) and "ms N", the time of the
// timed part by the script's own clock.
//
//   wexa-host --load vomod settings.js TASK FILE GROUPS KEYS
//   bench_settings_ref settings.js TASK FILE GROUPS KEYS
//
// TASK: make    FILE (absent) written group after group: GROUPS writes of
//               KEYS keys each, the file growing with each
//       update  FILE as make left it; in each group one key rewritten, a
//               write per group: each stores the whole file again
//       read    FILE as make or update left it (by another process); each
//               group's keys read, a read per group: the first parses the
//               whole file
const args = wexa.args;
const task = args[0];
const file = args[1];
const groups = Number(args[2]);
const keys = Number(args[3]);
const settings = NativeModules.RNSettings;
const IniFormat = 1;

function group(g) { return "group" + g; }
function key(k) { return "key" + k; }
function value(g, k, round) { return "value " + g + "." + k + (round ? " r" + round : ""); }

function groupValues(g, round, only) {
    const vars = {};
    for (let k = 0; k < (only ? 1 : keys); ++k)
        vars[key(k)] = value(g, k, k === 0 ? round : 0);
    return vars;
}

function done(start, check) {
    const ms = Date.now() - start;
    console.log("check " + check);
    console.log("ms " + ms);
    wexa.exit(0);
}

// Each call is answered in order; the next one goes once the last answered.
function each(count, call, end) {
    let i = 0;
    const next = () => {
        if (i === count)
            return end();
        call(i++, next);
    };
    next();
}

function fail(what) {
    console.log("failed: " + what);
    wexa.exit(1);
}

const start = Date.now();
if (task === "make" || task === "update") {
    const round = task === "update" ? 1 : 0;
    each(groups, (g, next) => {
        settings.write(file, IniFormat, group(g), groupValues(g, round, round > 0), ok => {
            if (ok !== true)
                return fail("write of " + group(g));
            next();
        });
    }, () => done(start, task + " " + groups * (round ? 1 : keys)));
} else if (task === "read") {
    let same = 0;
    let chars = 0;
    each(groups, (g, next) => {
        const defaults = {};
        for (let k = 0; k < keys; ++k)
            defaults[key(k)] = "";
        settings.read(file, IniFormat, group(g), defaults, values => {
            for (let k = 0; k < keys; ++k) {
                const v = String(values[key(k)]);
                chars += v.length;
                if (v === value(g, k, 0) || v === value(g, k, 1))
                    ++same;
            }
            next();
        });
    }, () => done(start, "read " + same + " " + chars));
} else {
    fail("no task " + task);
}
