// A view can be neither its own child nor the child of one of its
// descendants: a script error, and the tree stays as it was.
// exit: 0
// out: itself: setChildren: view A cannot be a child of view A: it is that view or contains it
// out: its parent: setChildren: view A cannot be a child of view B: it is that view or contains it
// out: its grandparent: setChildren: view A cannot be a child of view C: it is that view or contains it
// out: moved ok
// out: parents A A
const t = NativeModules.WexaTestModule;
const a = UIManager.allocateTag(), b = UIManager.allocateTag(), c = UIManager.allocateTag();
const d = UIManager.allocateTag();
const names = { [a]: "A", [b]: "B", [c]: "C", [d]: "D" };
[a, b, c, d].forEach(tag => UIManager.createView(tag, "WexaTestBox", 0, {}));
UIManager.setChildren(a, [b]);
UIManager.setChildren(b, [c]);

function refused(what, parent, children) {
    try {
        UIManager.setChildren(parent, children);
        console.log(what + ": accepted");
    } catch (e) {
        console.log(what + ":", e.message.replace(/\d+/g, n => names[n] || n));
    }
}
refused("itself", a, [a]);
refused("its parent", b, [a]);
refused("its grandparent", c, [d, a]);
// D moves from nowhere to C, then C to A: no cycle.
UIManager.setChildren(c, [d]);
UIManager.setChildren(a, [b, c]);
console.log("moved ok");
t.echoUI(0, () => {
    console.log("parents", names[t.viewInfo(c).parent], names[t.viewInfo(b).parent]);
    wexa.exit(0);
});
