// Extracts an archive into a folder, overwriting; prints the extraction's
// end and ends the run.
//
//   wexa-host --load vomod extract_run.js ARCHIVE OUTDIR
const fm = NativeModules.RNFileManager;
DeviceEventEmitter.addListener("extract_events", e => {
    if (e.event === "finished" || e.event === "error") {
        console.log("extraction " + e.event + " " + e.result + " " + (e.errorString || ""));
        wexa.exit(0);
    }
});
fm.extract(1, wexa.args[0], wexa.args[1], true);
