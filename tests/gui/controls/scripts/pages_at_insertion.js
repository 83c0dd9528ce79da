// Pages put into stacked and tab widgets: the page each one shows as they
// go in is heard through onCurrentChanged, as a user's change of page is.
// A tab widget given currentIndex 1 before its pages, a stacked widget whose
// third page asks to be current, and a tab added later with current true.
// The script then sets an index of its own, which comes back once.
const win = NativeModules.RCTQWinManager;

function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}
function view(viewName, rootTag, props) {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, viewName, rootTag, props);
    return tag;
}
function heard(name) {
    return e => console.log(name + " " + (e.index !== undefined ? e.index : e.arg0) + " #" + e.eventCount);
}

let root = 0, tabs = 0, stack = 0, tabPages = [];
let built = null;
const ready = new Promise(resolve => { built = resolve; });

AppRegistry.registerComponent("Pages", rootTag => {
    root = rootTag;
    tabs = view("RCTQTabWidget", rootTag, {
        currentIndex: 1, onCurrentChanged: heard("tabs"),
        style: { left: 0, top: 0, width: 240, height: 100 },
    });
    tabPages = ["a", "b", "c"].map(text => view("RCTQTabItem", rootTag, { text: text }));
    UIManager.setChildren(tabs, tabPages);
    stack = view("RCTQStackedWidget", rootTag, {
        onCurrentChanged: heard("stack"), style: { left: 0, top: 110, width: 240, height: 100 },
    });
    UIManager.setChildren(stack, [false, false, true].map(current => view("RCTQStackedItem", rootTag, { current: current })));
    UIManager.setChildren(rootTag, [tabs, stack]);
    built();
});

ask("createWindow", 1, { title: "Pages", app_name: "Pages", geometry: { width: 240, height: 220 } })
    .then(() => ready)
    .then(() => ask("getGeometry", 1))
    .then(() => {
        console.log("built");
        tabPages.push(view("RCTQTabItem", root, { text: "d", current: true }));
        UIManager.setChildren(tabs, tabPages);
        return ask("getGeometry", 1);
    })
    .then(() => {
        console.log("script index");
        UIManager.updateView(stack, "RCTQStackedWidget", { currentIndex: 0 });
        return ask("getGeometry", 1);
    })
    .then(() => wexa.exit(0))
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
