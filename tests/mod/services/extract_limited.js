// Extractions while the system may refuse threads. Extracts ARCHIVE into
// OUT (task 1) and prints its last event ("finished" or "error") as JSON,
// one line. With AGAIN, then waits for the file AGAIN (the test has lifted
// the limit then) and extracts once more (task 2), printing its last event
// too. Ends with 5. With the single argument "wait" and a file name: prints
// "ready" and ends with 5 once that file is there (the test counts the
// host's threads meanwhile).
//
//   wexa-host --load vomod extract_limited.js ARCHIVE OUT [AGAIN]
//   wexa-host --load vomod extract_limited.js wait GO
const fm = NativeModules.RNFileManager;
const [archive, out, again] = wexa.args;

function whenExists(name, then) {
    if (fm.existsSync(name))
        then();
    else
        setTimeout(() => whenExists(name, then), 10);
}

if (archive === "wait") {
    console.log("ready");
    whenExists(out, () => wexa.exit(5));
} else {
    DeviceEventEmitter.addListener("extract_events", e => {
        if (e.event !== "finished" && e.event !== "error")
            return;
        console.log(JSON.stringify(e));
        if (e.taskId === 1 && again)
            whenExists(again, () => fm.extract(2, archive, out, true));
        else
            wexa.exit(5);
    });
    fm.extract(1, archive, out, true);
}
