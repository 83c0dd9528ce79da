// One start while the test holds one of the host's limits down. Prints
// "ready" and waits for the file FOLDER/go (the test has set the limit
// then), starts /bin/sh by METHOD (startProcess or startDetached), prints
// "started" or "failed" once the start's outcome is known, waits for
// FOLDER/end (the limit is back) and ends the run.
//
//   wexa-host --load vomod start_limited.js METHOD FOLDER
// out: ready, then started or failed
const pm = NativeModules.RNProcessManager;
const fm = NativeModules.RNFileManager;
const method = wexa.args[0];
const dir = wexa.args[1];
const events = new NativeEventEmitter(pm);

// Looks without a descriptor (a stat), so that the wait itself takes none
// of the few the start is left.
function whenExists(name, then) {
    if (fm.existsSync(dir + "/" + name))
        then();
    else
        setTimeout(() => whenExists(name, then), 5);
}

function tell(outcome) {
    console.log(outcome);
    whenExists("end", () => wexa.exit(0));
}

function start() {
    if (method === "startDetached") {
        pm.startDetached("/bin/sh", ["-c", "exit 0"], ok => tell(ok ? "started" : "failed"));
        return;
    }
    events.addListener("procStarted", body => body.procId === 1 && tell("started"));
    events.addListener("procError", body => body.procId === 1 && tell("failed"));
    pm.startProcess(1, "/bin/sh", ["-c", "exit 0"], () => {});
}

// Each kind of start and of failure once, and the wait's look and timer,
// while descriptors are plenty: the sanitizer build's check of an object's
// type reads the object through a pipe the first time a call site meets its
// type, and the full table would refuse that pipe (it then reports a live
// object as one with an "invalid vptr" and ends the run). Once met, a type
// is remembered.
function warmUp(then) {
    let left = 4;
    const one = () => {
        if (--left > 0)
            return;
        setTimeout(() => {
            fm.existsSync(dir + "/go");
            then();
        }, 0);
    };
    const ended = [];
    for (const name of ["procError", "procFinished"]) {
        events.addListener(name, body => {
            if ((body.procId === 2 || body.procId === 3) && !ended.includes(body.procId)) {
                ended.push(body.procId);
                one();
            }
        });
    }
    // Refused at once, in this process, as a start for want of descriptors.
    pm.startProcess(2, "", [], () => {});
    pm.startProcess(3, "/bin/sh", ["-c", "exit 0"], () => {});
    pm.startDetached("/bin/sh", ["-c", "exit 0"], one);
    pm.startDetached("/nonexistent/program", [], one);
}

warmUp(() => {
    console.log("ready");
    whenExists("go", start);
});
