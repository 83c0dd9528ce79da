// Containers and choice controls of libvogui in one window: a combo box with
// script items, a date edit, a tab widget with two pages, a splitter with
// two panes and a tool bar of buttons. The script picks a subject and a
// date, switches the tab and prints what comes back.
//
//   wexa-host --load vogui examples/containers.js
//   wexa-host --load vogui --grab /tmp/shots examples/containers.js   (a picture of the window)
//
// Controlled values: the date a script writes comes back as its change
// event, once, as a user's would; the combo box applies a script's index
// silently, so its event reports only the user's choices. The values a view
// is made with send nothing; the page a tab widget shows as its pages come
// is a change of page, heard.
const win = NativeModules.RCTQWinManager;
const WINDOW = 1;

function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}

const tags = {};
function view(name, viewName, rootTag, props, children) {
    tags[name] = UIManager.allocateTag();
    UIManager.createView(tags[name], viewName, rootTag, props);
    if (children)
        UIManager.setChildren(tags[name], children);
    return tags[name];
}
function at(left, top, width, height) {
    return { left: left, top: top, width: width, height: height };
}
function label(name, rootTag, text) {
    return view(name, "RCTQLabel", rootTag, { text: text, style: at(8, 8, 160, 20) });
}

let built = null;
const ready = new Promise(resolve => { built = resolve; });

AppRegistry.registerComponent("Containers", rootTag => {
    view("subject", "RCTQComboBox", rootTag, {
        items: [{ text: "Maths", data: "m" }, { text: "Physics", data: "p" }, { text: "Music", data: "u" }],
        onCurrentIndexChanged: e => console.log("subject: " + JSON.stringify(e)),
        style: at(12, 12, 160, 26),
    });
    view("date", "RCTQDateTimeEdit", rootTag, {
        displayFormat: "yyyy-MM-dd", date: "2026-12-14",
        style: at(190, 12, 130, 26),
    });
    const lesson = view("lessonPage", "RCTQTabItem", rootTag, { text: "Lesson" }, [label("lessonText", rootTag, "Today: fractions")]);
    const notes = view("notesPage", "RCTQTabItem", rootTag, { text: "Notes" }, [label("notesText", rootTag, "Bring a ruler")]);
    view("tabs", "RCTQTabWidget", rootTag, {
        onCurrentChanged: e => console.log("tab: " + JSON.stringify(e)),
        style: at(12, 50, 220, 110),
    }, [lesson, notes]);
    const left = view("leftPane", "RCTQSplitItem", rootTag, { stretchFactor: 1 }, [label("leftText", rootTag, "Board")]);
    const right = view("rightPane", "RCTQSplitItem", rootTag, { stretchFactor: 1 }, [label("rightText", rootTag, "Chat")]);
    view("split", "RCTQSplitter", rootTag, { orientation: "Horizontal", style: at(244, 50, 224, 110) }, [left, right]);
    const buttons = ["Pen", "Eraser", "Clear"].map(text =>
        view("tool" + text, "RCTQPushButton", rootTag, { text: text, style: at(0, 0, 70, 26) }));
    view("toolbar", "RCTQToolBar", rootTag, { orientation: "Horizontal", style: at(12, 172, 456, 34) }, buttons);
    UIManager.setChildren(rootTag, [tags.subject, tags.date, tags.tabs, tags.split, tags.toolbar]);
    built();
});

ask("createWindow", WINDOW, {
    title: "Containers", app_name: "Containers",
    geometry: { width: 480, height: 220 },
})
    .then(() => ready)
    .then(() => {
        console.log("built " + Object.keys(tags).length + " views");
        UIManager.updateView(tags.date, "RCTQDateTimeEdit", {
            onDateChanged: e => console.log("date: " + JSON.stringify(e)),
        });
        UIManager.updateView(tags.subject, "RCTQComboBox", { currentIndex: 2 });
        UIManager.updateView(tags.date, "RCTQDateTimeEdit", { date: "2027-01-04" });
        return ask("getGeometry", WINDOW);
    })
    .then(([geometry]) => {
        console.log("window " + geometry[2] + "x" + geometry[3]);
        // The tab widget applies a script's index live: it comes back once.
        UIManager.updateView(tags.tabs, "RCTQTabWidget", { currentIndex: 1 });
        return ask("getGeometry", WINDOW);
    })
    .then(() => wexa.exit(0))
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
