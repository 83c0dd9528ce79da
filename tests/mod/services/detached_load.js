// Many detached programs started while the script thread allocates: every
// start is answered. Each program that starts makes the file FOLDER/N, N
// being its number; every 50th start names a program that does not exist.
// Most programs are named without a path (looked for on the PATH), every
// tenth with one.
//
//   wexa-host --load vomod detached_load.js COUNT FOLDER
// out: answered COUNT: started S, refused R
const pm = NativeModules.RNProcessManager;
const fm = NativeModules.RNFileManager;
const count = Number(wexa.args[0]);
const dir = wexa.args[1];
const PER_TICK = 8;
let asked = 0;
let answered = 0;
let started = 0;
let refused = 0;
let kept = [];

function program(n) {
    if (n % 50 === 49)
        return "/nonexistent/program";
    return n % 10 ? "sh" : "/bin/sh";
}

function answer(ok) {
    ++answered;
    ok ? ++started : ++refused;
    if (answered === count) {
        console.log("answered " + answered + ": started " + started + ", refused " + refused);
        wexa.exit(0);
    }
}

// Values made and dropped on the script thread, natively too (the answer of
// a synchronous call): its allocations go on while the GUI thread forks.
function churn() {
    for (let i = 0; i < 100; ++i) {
        kept.push(JSON.stringify({ i: i, text: "x".repeat(100 + i) }));
        fm.existsSync(dir + "/" + i);
    }
    if (kept.length > 4000)
        kept = [];
}

function tick() {
    for (let i = 0; i < PER_TICK && asked < count; ++i, ++asked)
        pm.startDetached(program(asked), ["-c", ': > "$0"', dir + "/" + asked], answer);
    churn();
    if (answered < count)
        setTimeout(tick, 0);
}

tick();
