// The calls of one module take effect in the order the script makes them:
// a call that runs on the script thread (existsSync, writeFileSync, extract)
// starts after the module's calls made before it that run on the GUI thread
// (mkpath, remove), also while a message box's loop runs there.
//
//   wexa-host --load vomod --load vogui order.js FOLDER ZIP
// host: --timeout 240
// exit: 0
// out: plain mkpath 100 of 100
// out: plain remove 100 of 100
// out: plain extract 20 of 20
// out: box mkpath 100 of 100
// out: box remove 100 of 100
// out: box extract 20 of 20
// out: box closed 4194304
const fm = NativeModules.RNFileManager;
const boxes = NativeModules.RCTQMessageBox;
const dir = wexa.args[0];
const zip = wexa.args[1];
const rounds = 100;
const extractRounds = 20;

// The archive holds a/one.txt, a/b/two.txt and three.txt.
const extracted = ["a/one.txt", "a/b/two.txt", "three.txt"];

function mkpathThenWrite(tag) {
    let right = 0;
    for (let i = 0; i < rounds; ++i) {
        const folder = dir + "/" + tag + "/made/" + i + "/deep";
        fm.mkpath(folder);
        const answer = fm.writeFileSync(folder + "/f.txt", "x");
        if (answer.error)
            console.error(tag + " mkpath round " + i + ": " + JSON.stringify(answer.error));
        else
            ++right;
    }
    console.log(tag, "mkpath", right, "of", rounds);
}

function removeThenExists(tag) {
    const folder = dir + "/" + tag + "/removed";
    fm.mkpath(folder);
    let right = 0;
    for (let i = 0; i < rounds; ++i) {
        const path = folder + "/" + i + ".txt";
        const answer = fm.writeFileSync(path, "x");
        if (answer.error || !fm.existsSync(path)) {
            console.error(tag + " remove round " + i + ": not written");
            continue;
        }
        fm.remove(path, false);
        if (fm.existsSync(path))
            console.error(tag + " remove round " + i + ": still there");
        else
            ++right;
    }
    console.log(tag, "remove", right, "of", rounds);
}

// Each round removes the folder the last one filled, then extracts into it.
function removeThenExtract(tag, done) {
    const out = dir + "/" + tag + "/extracted";
    let round = 0;
    let right = 0;
    const listener = DeviceEventEmitter.addListener("extract_events", function (e) {
        if (e.event !== "finished" || e.taskId !== 100 + round)
            return;
        const missing = extracted.filter(function (name) { return !fm.existsSync(out + "/" + name); });
        if (e.result === true && missing.length === 0)
            ++right;
        else
            console.error(tag + " extract round " + round + ": " + e.result + " " + (e.errorString || "")
                          + " missing " + missing.join(","));
        if (++round < extractRounds)
            next();
        else {
            listener.remove();
            console.log(tag, "extract", right, "of", extractRounds);
            done();
        }
    });
    function next() {
        fm.remove(out, true);
        fm.extract(100 + round, zip, out, true);
    }
    fm.mkpath(out);
    next();
}

function sequences(tag, done) {
    mkpathThenWrite(tag);
    removeThenExists(tag);
    removeThenExtract(tag, done);
}

sequences("plain", function () {
    // The box's loop runs every GUI call made after it until it closes.
    boxes.show(0, 1, "Order", "Calls go on under this box", 0x400, 0x400, function (button) {
        console.log("box closed", button);
        wexa.exit(0);
    });
    setTimeout(function () {
        sequences("box", function () { boxes.closeAll(0, function () {}); });
    }, 0);
});
