// An extraction as a script runs one: RNFileManager.extract, its events
// counted; prints "items N progress M" at the end and ends the run (code 1
// when the extraction failed). Timed by scripts/bench-archive.sh beside
// `7z x`.
//
//   wexa-host --load vomod extract.js ARCHIVE OUTDIR
const fm = NativeModules.RNFileManager;
let progress = 0;
let items = 0;
DeviceEventEmitter.addListener("extract_events", e => {
    if (e.event === "progress") {
        ++progress;
        items = e.total;
        return;
    }
    console.log("items " + items + " progress " + progress);
    wexa.exit(e.event === "finished" && e.result ? 0 : 1);
});
fm.extract(1, wexa.args[0], wexa.args[1], true);
