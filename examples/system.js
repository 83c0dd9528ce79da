// System and desktop services through libvogui's RCTQUIManager: the system
// locale, system information by bit mask, keeping the display awake, start at
// login, the address and file checks, and a colour dialog over a window that
// goes away while the dialog is open. At the end a window shows what was
// read and stays open.
//
//   wexa-host --load vogui examples/system.js
//
// Start at login is switched on and off again for a made-up program path, so
// the desktop's autostart folder is left as it was. Without a session bus
// (or without a screen saver on it) keeping the display awake answers false.
// Nobody answers the colour dialog: removing its window closes it, and it
// answers as a cancel.
const ui = NativeModules.RCTQUIManager;
const win = NativeModules.RCTQWinManager;
const WINDOW = 1;
const SUMMARY = 2;
const APP = "/opt/palvo-example/bin/palvo";

// The summary window's application: one label per line it is given.
AppRegistry.registerComponent("Summary", (rootTag, props) => {
    const labels = props.lines.map((text, i) => {
        const tag = UIManager.allocateTag();
        UIManager.createView(tag, "RCTQLabel", rootTag, { text: text, style: { left: 12, top: 12 + 24 * i } });
        return tag;
    });
    UIManager.setChildren(rootTag, labels);
    console.log("summary window shows " + labels.length + " lines");
    setTimeout(() => wexa.exit(0), 100);
});

// A callback method as a promise of its answer (the values as an array).
function ask(module, method, ...args) {
    return new Promise(resolve => module[method](...args, (...answer) => resolve(answer)));
}

const locale = ui.SYS_LOCALE;
const summary = ["System locale: " + locale.name];
console.log("system locale: " + locale.name + " (" + locale.language + ", " + locale.country + ")");

const OS = 1, NETWORK = 2, PROCESSOR = 4, MEMORY = 8, DISPLAY = 16, DISK = 32, OPENGL = 64;

ask(ui, "systemInfo", OS | NETWORK | PROCESSOR | MEMORY | DISPLAY | DISK | OPENGL)
    .then(([info]) => {
        console.log("system information: " + Object.keys(info).sort().join(", "));
        console.log("kernel: " + info.os.kernelType + "; screens: " + info.display.screen.join(", ")
                    + "; memory " + (info.memory.total ? "known" : "unknown")
                    + "; drives: " + info.disk.drives.length);
        summary.push("Kernel: " + info.os.kernelType, "Screens: " + info.display.screen.join(", "),
                     "Drives: " + info.disk.drives.length);
        return ask(ui, "systemInfo", DISK | OPENGL);
    })
    .then(([info]) => {
        console.log("asked for disk and opengl: " + Object.keys(info).sort().join(", "));
        return ask(ui, "setKeepScreenOn", true);
    })
    .then(([on]) => {
        console.log("keep the display awake: " + on);
        summary.push("Keeping the display awake: " + (on ? "yes" : "no"));
        return ask(ui, "setKeepScreenOn", false);
    })
    .then(([off]) => {
        console.log("let the display sleep: " + off);
        return ask(ui, "isAutoRunWithSystem", "Palvo example", APP);
    })
    .then(([before]) => {
        console.log("starts at login: " + before);
        return ask(ui, "setAutoRunWithSystem", "Palvo example", APP, true);
    })
    .then(([set]) => ask(ui, "isAutoRunWithSystem", "Palvo example", APP).then(([now]) => {
        console.log("start at login switched on: " + set + "; starts at login: " + now);
        return ask(ui, "setAutoRunWithSystem", "Palvo example", APP, false);
    }))
    .then(([unset]) => ask(ui, "isAutoRunWithSystem", "Palvo example", APP).then(([now]) => {
        console.log("start at login switched off: " + unset + "; starts at login: " + now);
        // Local files open through openFile, never through openUrl.
        console.log("opening a local file through openUrl, which is refused (a warning follows)");
        return ask(ui, "openUrl", "file:///etc/passwd");
    }))
    .then(([opened]) => {
        console.log("openUrl with a local file: " + opened);
        console.log("revealing a missing file, which fails (a warning follows)");
        return ask(ui, "showInGraphicalShell", wexa.scriptDir + "/no-such-file.txt");
    })
    .then(([shown]) => {
        console.log("reveal a missing file: " + shown);
        return ask(win, "createWindow", WINDOW, { title: "Colours", geometry: { width: 300, height: 200 } });
    })
    .then(() => {
        const chosen = ask(ui, "chooseColor", { parent: WINDOW, title: "Pick a colour", color: "#3366ff" });
        console.log("colour dialog open over window " + WINDOW);
        setTimeout(() => win.removeWindow(WINDOW), 200);
        return chosen;
    })
    .then(([answer]) => {
        console.log("colour dialog closed with its window: code " + answer.code);
        // Runs the application "Summary", which ends the run.
        win.createWindow(SUMMARY, {
            title: "System", app_name: "Summary", app_props: { lines: summary },
            geometry: { width: 360, height: 24 * summary.length + 24 },
        }, () => {});
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
