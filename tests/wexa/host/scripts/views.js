// Views of a root view: props, layout, event props, input events,
// controlled values, prop updates of the application, drop and stop.
// exit: 0
// out: start ViewsApp hello
// out: box WexaTestBox 10 20 200 100 root box
// out: edit WexaTestEdit 5 6 150 hint box type here
// out: changed abc 1 true
// out: text abc
// out: text script
// out: text user
// out: changed user 2 true
// out: text forced
// out: poke 7
// out: input A true
// out: unbound
// out: start ViewsApp again
// out: dropped false true
// out: stopped false
const t = NativeModules.WexaTestModule;
let root = 0, box = 0, edit = 0, started = false;

AppRegistry.registerComponent("ViewsApp", function (rootTag, props) {
    console.log("start", "ViewsApp", props.title);
    if (started)
        return; // new props for the running application
    started = true;
    box = UIManager.allocateTag();
    edit = UIManager.allocateTag();
    UIManager.createView(box, "WexaTestBox", rootTag,
                         { toolTip: "box", style: { left: 10, top: 20, width: 200, height: 100 } });
    UIManager.createView(edit, "WexaTestEdit", rootTag, {
        placeholderText: "type here",
        style: { left: 5, top: 6, width: 150 },
        onTextChanged: e => console.log("changed", e.arg0, e.eventCount, e.target === edit),
        onPoke: e => console.log("poke", e.value),
        onKeyPress: e => console.log("input", e.key, e.target === edit),
    });
    UIManager.setChildren(box, [edit]);
    UIManager.setChildren(rootTag, [box]);
});

function barrier() {
    return new Promise(resolve => t.echoUI(0, () => resolve()));
}
function text() {
    console.log("text", t.viewInfo(edit).text);
}

new Promise(resolve => t.openRoot("ViewsApp", { title: "hello" }, resolve))
    .then(rootTag => {
        root = rootTag;
        const b = t.viewInfo(box);
        console.log("box", b.view, b.x, b.y, b.width, b.height, b.parent === root ? "root" : b.parent, b.toolTip);
        const e = t.viewInfo(edit);
        console.log("edit", e.view, e.x, e.y, e.width, e.height === e.hintHeight ? "hint" : e.height,
                    e.parent === box ? "box" : e.parent, e.placeholderText);
        t.userEdit(edit, "abc");
        return barrier();
    })
    .then(() => {
        text();
        // The script has seen the user's change: its value applies, silently.
        UIManager.updateView(edit, "WexaTestEdit", { text: "script" });
        text();
        // A change the script has not seen yet: its value is dropped.
        t.userEdit(edit, "user");
        UIManager.updateView(edit, "WexaTestEdit", { text: "late" });
        text();
        return barrier();
    })
    .then(() => {
        UIManager.updateView(edit, "WexaTestEdit", { text: "forced", mostRecentEventCount: 2 });
        text();
        t.poke(edit, 7);
        t.sendInput(edit, "keyPress", { key: "A" });
        return barrier();
    })
    .then(() => {
        UIManager.updateView(edit, "WexaTestEdit", { onPoke: null });
        t.poke(edit, 8);
        return barrier();
    })
    .then(() => {
        console.log("unbound");
        t.updateRoot(root, { title: "again" });
        return barrier();
    })
    .then(() => {
        UIManager.dropView(edit);
        t.userEdit(edit, "gone");
        console.log("dropped", t.viewInfo(edit).exists, t.viewInfo(box).exists);
        t.closeRoot(root);
        return barrier();
    })
    .then(() => {
        console.log("stopped", t.viewInfo(box).exists);
        wexa.exit(0);
    })
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
