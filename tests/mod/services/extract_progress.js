// Extracts an archive and tells what the script got on extract_events: one
// line of JSON at the end, {progress: [[extracted, total], ...], ms: the
// time from the call to "finished" by the script's clock, finished: its
// body, after: events after "finished"}; then the run ends.
//
//   wexa-host --load vomod extract_progress.js ARCHIVE OUTDIR
const fm = NativeModules.RNFileManager;
const progress = [];
let finished = null;
let after = 0;
let start = 0;
DeviceEventEmitter.addListener("extract_events", e => {
    if (finished) {
        ++after;
    } else if (e.event === "progress") {
        progress.push([e.extracted, e.total]);
    } else {
        finished = e;
        const ms = Date.now() - start;
        // Anything sent after "finished" would come in the same turn.
        setTimeout(() => {
            console.log(JSON.stringify({progress: progress, ms: ms, finished: finished, after: after}));
            wexa.exit(0);
        }, 200);
    }
});
start = Date.now();
fm.extract(1, wexa.args[0], wexa.args[1], true);
