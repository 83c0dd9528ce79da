// Extracts an archive into a folder, overwriting, and stops the extraction
// once the file TRIGGER is there; prints that it asked, then the
// extraction's end, and ends the run.
//
//   wexa-host --load vomod extract_stop.js ARCHIVE OUTDIR TRIGGER
const fm = NativeModules.RNFileManager;
DeviceEventEmitter.addListener("extract_events", e => {
    if (e.event === "finished" || e.event === "error") {
        console.log("extraction " + e.event + " " + e.result + " " + (e.errorString || ""));
        wexa.exit(0);
    }
});
fm.extract(1, wexa.args[0], wexa.args[1], true);
const poll = setInterval(() => {
    if (fm.existsSync(wexa.args[2])) {
        clearInterval(poll);
        fm.stopExtract(1);
        console.log("stop asked");
    }
}, 10);
