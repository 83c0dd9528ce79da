// While a download runs, starts one program with startProcess and one with
// startDetached; each lists the descriptors it holds (ls -l /proc/self/fd)
// into FOLDER/tracked and FOLDER/detached. Ends the run once both lists
// are there.
//
//   wexa-host --load vomod list_descriptors.js URL FOLDER
const fm = NativeModules.RNFileManager;
const pm = NativeModules.RNProcessManager;
const url = wexa.args[0];
const dir = wexa.args[1];

function whenExists(name, then) {
    if (fm.existsSync(dir + "/" + name))
        then();
    else
        setTimeout(() => whenExists(name, then), 10);
}

function list(name) {
    return ["-c", "ls -l /proc/self/fd > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", dir + "/" + name];
}

let started = false;
DeviceEventEmitter.addListener("trans_events", e => {
    // The transfer's connection is open from its first bytes on.
    if (e.event !== "downloadProgress" || started)
        return;
    started = true;
    pm.startProcess(1, "/bin/sh", list("tracked"), () => {});
    pm.startDetached("/bin/sh", list("detached"), () => {});
    whenExists("tracked", () => whenExists("detached", () => wexa.exit(0)));
});
fm.download(1, url, dir + "/downloaded");
