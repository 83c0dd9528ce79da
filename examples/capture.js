// Capturing one of the script's own windows with RCTQWinManager.grabWindow:
// open a window whose application shows a label on a blue background, grab
// the window by the native id its creation answered into a PNG file (with
// the file's MD5), grab it again scaled down into a 200 x 200 box, and print
// what was written.
//
//   wexa-host examples/capture.js [FOLDER]
//
// The files go to FOLDER, by default to the folder "wexa-capture-example" in
// the temporary folder (made through libvomod's file module). On an X server
// the picture comes from the screen; on Qt's offscreen platform, from what
// the window last painted. The window stays open.
const win = NativeModules.RCTQWinManager;
const WINDOW = 1;
let folder = wexa.args[0];
if (!folder) {
    const files = NativeModules.RNFileManager;
    folder = files.TempLocation + "/wexa-capture-example";
    files.mkpath(folder);
}

function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}

function wait(ms) {
    return new Promise(resolve => setTimeout(resolve, ms));
}

let started = null;
const running = new Promise(resolve => { started = resolve; });
AppRegistry.registerComponent("Captured", rootTag => {
    const label = UIManager.allocateTag();
    UIManager.createView(label, "RCTQLabel", rootTag, {
        text: "Captured by a script",
        style: { left: 20, top: 20, width: 260, height: 30 },
    });
    UIManager.setChildren(rootTag, [label]);
    started();
});

// What grabWindow's codes mean.
const CODES = { "0": "saved", "-1": "no screen", "-2": "no path", "-3": "no picture", "-4": "not saved" };

let nativeId = "";
let size = null;
ask("createWindow", WINDOW, {
    title: "Capture me",
    app_name: "Captured",
    geometry: { width: 400, height: 300 },
    style: { qss: "QWidget { background: #2a6fdb; color: white; }" },
})
    .then(([id, props]) => {
        nativeId = id;
        size = props.geometry;
        return running;
    })
    // Give the window time to be painted on the screen before it is grabbed.
    .then(() => wait(500))
    .then(() => ask("grabWindow", WINDOW, { window: nativeId, path: folder + "/window.png", md5: true }))
    .then(([code, path, md5]) => {
        // The digest is hex text in an ArrayBuffer.
        const digest = code === 0 ? String.fromCharCode(...new Uint8Array(md5)) : "";
        console.log("grab: " + CODES[code] + (code === 0 ? " " + path.split("/").pop() + ", "
                    + size.width + "x" + size.height + ", md5 " + digest : ""));
        return ask("grabWindow", WINDOW, {
            window: nativeId, path: folder + "/small.png", out_width: 200, out_height: 200,
        });
    })
    .then(([code, path]) => {
        // The picture keeps its proportions inside the box and is never enlarged.
        const scale = Math.min(1, 200 / size.width, 200 / size.height);
        console.log("scaled grab: " + CODES[code] + (code === 0 ? " " + path.split("/").pop() + ", "
                    + Math.round(size.width * scale) + "x" + Math.round(size.height * scale) : ""));
        console.log("grabbing without a path, which is refused (a warning follows)");
        return ask("grabWindow", WINDOW, { window: nativeId });
    })
    .then(([code]) => {
        console.log("grab without a path: " + CODES[code]);
        wexa.exit(0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
