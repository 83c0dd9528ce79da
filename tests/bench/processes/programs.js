// Short programs started one after the other through the process module,
// with SLEEPERS processes left running by a program before: prints the
// milliseconds the COUNT programs took and the sum of their exit codes.
//   wexa-host --load vomod programs.js COUNT SLEEPERS
// The sleepers are the host's (its subreaper's) once their program has
// ended; the end of the run stops them.
const pm = NativeModules.RNProcessManager;
const count = Number(wexa.args[0]);
const sleepers = Number(wexa.args[1]);
const events = new NativeEventEmitter(pm);
let next = 1, sum = 0, start = 0;

function run() {
    if (next > count) {
        const ms = Date.now() - start;
        console.log(ms + " " + sum);
        wexa.exit(0);
        return;
    }
    pm.startProcess(next++, "sh", ["-c", "exit 3"], () => {});
}

events.addListener("procFinished", e => {
    if (e.procId === 0) {
        start = Date.now();
        run();
        return;
    }
    sum += e.exitCode;
    run();
});
// Id 0 leaves the sleepers and ends once they all run.
pm.startProcess(0, "sh", ["-c", 'i=0; while [ $i -lt "$0" ]; do sleep 600 & i=$((i+1)); done; exit 0', String(sleepers)],
                () => {});
