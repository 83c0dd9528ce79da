// A window with a script application through libvogui's RCTQWinManager:
// register the application, open a window that runs it (it shows a label
// and a line edit), give it new props, move the window and read its
// geometry. The window stays open to the end of the run.
//
//   wexa-host --load vogui examples/window.js
//
// Without a display the host runs on Qt's offscreen platform; the window
// still exists there, and what happens to it is printed.
const win = NativeModules.RCTQWinManager;
const WINDOW = 1;

function rect(r) {
    return r.x + "," + r.y + " " + r.width + "x" + r.height;
}

// A callback method as a promise of its answer (the values as an array).
function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}

// The application runs when its window starts it, and again with the same
// root tag whenever the window's application props change. The first run
// makes its views in the root view: a label that greets and a line edit; a
// later run updates them.
let nextRun = null;
function waitForRun() {
    return new Promise(resolve => { nextRun = resolve; });
}
const viewsOfRoot = new Map();
AppRegistry.registerComponent("Hello", (rootTag, props) => {
    console.log("application Hello runs in root view " + rootTag + " for " + props.name);
    const greeting = "Hello " + props.name;
    let views = viewsOfRoot.get(rootTag);
    if (!views) {
        views = { label: UIManager.allocateTag(), edit: UIManager.allocateTag() };
        viewsOfRoot.set(rootTag, views);
        // The label's width is its text's unless the style gives one.
        UIManager.createView(views.label, "RCTQLabel", rootTag, {
            text: greeting,
            style: { left: 20, top: 20 },
        });
        // The user's edits arrive as events; a text the script sets does not
        // come back as one. The signal's argument is "arg0".
        UIManager.createView(views.edit, "RCTQLineEdit", rootTag, {
            placeholderText: "Your name",
            onTextChanged: event => console.log("line edit text changed by the user: " + event.arg0),
            style: { left: 20, top: 50, width: 200 },
        });
        UIManager.setChildren(rootTag, [views.label, views.edit]);
    } else {
        UIManager.updateView(views.label, "RCTQLabel", { text: greeting });
    }
    UIManager.updateView(views.edit, "RCTQLineEdit", { text: props.name });
    console.log("label text: " + greeting + "; line edit text: " + props.name);
    if (nextRun)
        nextRun(props);
});

console.log("screen:", rect(win.SCREENS[0].availableGeometry));
let running = waitForRun();
ask("createWindow", WINDOW, {
    title: "Hello from wexa-host",
    app_name: "Hello",
    app_props: { name: "wexa" },
    geometry: { width: 400, height: 300 },
    minsize: { width: 200, height: 150 },
})
    .then(([nativeId, props]) => {
        console.log("window " + WINDOW + ": native id " + (nativeId.length > 0 ? "given" : "missing")
                    + ", visible " + props.visible + ", geometry " + rect(props.geometry));
        return running;
    })
    .then(() => {
        running = waitForRun();
        win.setAppProps(WINDOW, { name: "everyone" }, true);
        return running;
    })
    .then(() => {
        // move() places the window's frame; the geometry is its client area.
        win.move(WINDOW, 40, 30, 0);
        return ask("getGeometry", WINDOW);
    })
    .then(([geometry]) => {
        console.log("moved; geometry [x, y, width, height]:", JSON.stringify(geometry));
        wexa.exit(0);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
