// Every reading call of the file manager on paths that are no regular files
// (a FIFO nobody writes, /dev/zero, a folder, a socket, a link to a FIFO):
// each fails at once, and the run then ends with wexa.exit(0). Prints, per
// path and call, "PATH: CALL: ANSWER".
//
//   wexa-host --load vomod not_regular.js COPY_TARGET PATH...
const fm = NativeModules.RNFileManager;
const target = wexa.args[0];
const paths = wexa.args.slice(1);

// The first trans_events body of each task, kept until it is asked for.
const transfers = {};
DeviceEventEmitter.addListener("trans_events", e => {
    const waiting = transfers[e.taskId];
    transfers[e.taskId] = e;
    if (typeof waiting === "function")
        waiting(e);
});
function transEvent(taskId) {
    return new Promise(resolve => {
        if (transfers[taskId])
            resolve(transfers[taskId]);
        else
            transfers[taskId] = resolve;
    });
}

function tryPath(path, index) {
    const say = (call, answer) => console.log(path + ": " + call + ": " + answer);
    say("readFileSync", fm.readFileSync(path).error);
    return fm.readFile(path).then(() => "read", e => e.message).then(said => {
        say("readFile", said);
        return new Promise(resolve => fm.md5(path, resolve));
    }).then(md5 => {
        say("md5", JSON.stringify(md5));
        return new Promise(resolve => fm.info(path, fm.FILE_INFO_ALL, resolve));
    }).then(info => {
        say("info md5", JSON.stringify(info.md5));
        fm.upload(index + 1, "http://127.0.0.1:9/never", path);
        return transEvent(index + 1);
    }).then(e => {
        say("upload", e.event + " " + e.error);
        fm.copy(path, target, false, true);
        say("copied", fm.existsSync(target));
    });
}

paths.reduce((done, path, i) => done.then(() => tryPath(path, i)), Promise.resolve()).then(() => wexa.exit(0));
