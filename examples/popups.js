// Message boxes and a context menu through libvogui: two boxes, one over a
// window and one without parent, closed by closeAll (each answers Cancel,
// 4194304), then a context menu built from items.
//
//   wexa-host --load vogui examples/popups.js
//
// Without a display nobody clicks: the script closes its boxes itself, and
// the context menu, which only the user can dismiss, closes with the end of
// the run, as does the window.
const win = NativeModules.RCTQWinManager;
const boxes = NativeModules.RCTQMessageBox;
const menus = NativeModules.RCTQMenuManager;
const WINDOW = 1;
const YES = 0x4000, NO = 0x10000;

function ask(module, method, ...args) {
    return new Promise(resolve => module[method](...args, (...answer) => resolve(answer)));
}

ask(win, "createWindow", WINDOW, { title: "Popups", geometry: { width: 300, height: 200 } })
    .then(() => {
        // Both boxes wait for the user; the script goes on meanwhile.
        const overWindow = ask(boxes, "show", WINDOW, 4, "Question", "Keep the window?", YES | NO, YES);
        const alone = ask(boxes, "show", 0, 1, "Note", "A box without parent", 0x400, 0);
        overWindow.then(([button]) => console.log("box over the window answered " + button));
        alone.then(([button]) => console.log("box without parent answered " + button));
        setTimeout(() => {
            // The box without parent, opened last, runs the inner loop: the
            // closed box over the window answers once that one has ended.
            ask(boxes, "closeAll", WINDOW).then(() => {
                console.log("closed the boxes of window " + WINDOW);
                return ask(boxes, "closeAll", 0);
            }).then(() => console.log("closed every box"));
        }, 100);
        return Promise.all([overWindow, alone]);
    })
    .then(() => {
        menus.setIconSize(20);
        const items = [
            { text: "Open", data: "open", shortcut: "Ctrl+O" },
            null,
            { text: "Recent", sub: [{ text: "lesson.pdf", data: "recent:1" }] },
            { text: "Show grid", checked: true, data: "grid" },
        ];
        // The menu runs until the user chooses or dismisses; it answers the
        // chosen entry's data, or nothing.
        menus.show({ x: 100, y: 100, anchor: 0, qname: "example" }, items, (...answer) =>
            console.log("menu answered " + JSON.stringify(answer)));
        console.log("context menu open with " + items.length + " items");
        setTimeout(() => wexa.exit(0), 200);
    })
    .catch(error => {
        console.error("error:", error.message);
        wexa.exit(1);
    });
