// Extracts an archive into a folder, overwriting, and then waits: the run
// is ended from outside (its time-out, a signal) while the extraction runs.
// Prints the extraction's end, should it come first.
//
//   wexa-host --load vomod extract_wait.js ARCHIVE OUTDIR
const fm = NativeModules.RNFileManager;
DeviceEventEmitter.addListener("extract_events", e => {
    if (e.event === "finished" || e.event === "error")
        console.log("extraction " + e.event + " " + e.result + " " + (e.errorString || ""));
});
fm.extract(1, wexa.args[0], wexa.args[1], true);
