// One download, then the run waits for the test to look at the host.
// Prints "error CODE" for each error and "finished CODE" once the download
// ended (a refused one ends with its error -1), then waits for the file
// FOLDER/end and ends the run.
//
//   wexa-host --load vomod download_and_wait.js URL FOLDER
const fm = NativeModules.RNFileManager;
const url = wexa.args[0];
const dir = wexa.args[1];

function whenExists(name, then) {
    if (fm.existsSync(dir + "/" + name))
        then();
    else
        setTimeout(() => whenExists(name, then), 10);
}

DeviceEventEmitter.addListener("trans_events", e => {
    if (e.event === "error")
        console.log("error " + e.error);
    else if (e.event === "finished")
        console.log("finished " + e.error);
    if (e.event === "finished" || (e.event === "error" && e.error === -1))
        whenExists("end", () => wexa.exit(0));
});
fm.download(1, url, dir + "/downloaded");
