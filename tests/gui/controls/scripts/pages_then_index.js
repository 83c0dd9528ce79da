// The page a script chooses right after putting its pages in. In one turn a
// tab widget and a stacked widget get their pages A, B, C and currentIndex
// 2; two more, made with currentIndex 2, show page C, then page A asks to be
// current, and a page D goes in at index 2 a turn later. The picture of the
// window shows each container's page by its colour.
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
const colours = { A: "#d03030", B: "#30a030", C: "#3050d0", D: "#e0c020" };
function pages(kind, texts) {
    return texts.map(text => view(kind, root, { text: text }));
}
// Each page painted in its colour, chosen by its text.
const qss = Object.keys(colours).map(text =>
    `RCTQTabItem[text="${text}"], RCTQStackedItem[text="${text}"] { background: ${colours[text]}; }`).join("\n");
function container(kind, name, left, top, props) {
    return view(kind, root, Object.assign({
        onCurrentChanged: heard(name), style: { left: left, top: top, width: 200, height: 100 },
    }, props));
}

let root = 0, tabs = 0, stack = 0, tabs2 = 0, stack2 = 0, pages2 = null;
let built = null;
const ready = new Promise(resolve => { built = resolve; });

AppRegistry.registerComponent("Pages", rootTag => {
    root = rootTag;
    tabs = container("RCTQTabWidget", "tabs", 0, 0, {});
    stack = container("RCTQStackedWidget", "stack", 210, 0, {});
    tabs2 = container("RCTQTabWidget", "tabs2", 0, 110, { currentIndex: 2 });
    stack2 = container("RCTQStackedWidget", "stack2", 210, 110, { currentIndex: 2 });
    pages2 = { tabs: pages("RCTQTabItem", ["A", "B", "C"]), stack: pages("RCTQStackedItem", ["A", "B", "C"]) };
    UIManager.setChildren(tabs2, pages2.tabs);
    UIManager.setChildren(stack2, pages2.stack);
    UIManager.setChildren(rootTag, [tabs, stack, tabs2, stack2]);
    built();
});

ask("createWindow", 1, { title: "Pages", app_name: "Pages", geometry: { width: 410, height: 210 }, style: { qss: qss } })
    .then(() => ready)
    .then(() => ask("getGeometry", 1))
    .then(() => {
        console.log("built");
        UIManager.setChildren(tabs, pages("RCTQTabItem", ["A", "B", "C"]));
        UIManager.updateView(tabs, "RCTQTabWidget", { currentIndex: 2 });
        UIManager.setChildren(stack, pages("RCTQStackedItem", ["A", "B", "C"]));
        UIManager.updateView(stack, "RCTQStackedWidget", { currentIndex: 2 });
        UIManager.updateView(pages2.tabs[0], "RCTQTabItem", { current: true });
        UIManager.updateView(pages2.stack[0], "RCTQStackedItem", { current: true });
        return ask("getGeometry", 1);
    })
    .then(() => {
        console.log("page D");
        pages2.tabs.splice(2, 0, pages("RCTQTabItem", ["D"])[0]);
        UIManager.setChildren(tabs2, pages2.tabs);
        pages2.stack.splice(2, 0, pages("RCTQStackedItem", ["D"])[0]);
        UIManager.setChildren(stack2, pages2.stack);
        return ask("getGeometry", 1);
    })
    .then(() => wexa.exit(0))
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
