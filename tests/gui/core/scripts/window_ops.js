// Creates a frameless window (no frame: the position move() sets is the
// client area's), moves it, reads its geometry back and removes it.
const win = NativeModules.RCTQWinManager;
const ID = 7;

function ask(method, ...args) {
    return new Promise(resolve => win[method](...args, (...answer) => resolve(answer)));
}
function fail(text) {
    console.error("failed:", text);
    wexa.exit(3);
}

const emitter = new NativeEventEmitter(win);
let moved = null;
const movedTo = new Promise(resolve => { moved = resolve; });

ask("createWindow", ID, { flags: 0x801, resizable: true, geometry: { x: 100, y: 80, width: 300, height: 200 } })
    .then(([nativeId, props]) => {
        if (!/^[0-9]+$/.test(nativeId))
            fail("native id " + nativeId);
        console.log("created", JSON.stringify(props.geometry), "visible", props.visible);
        emitter.addListener("winMove", body => {
            if (body.winId === ID && body.x === 150)
                moved(body);
        });
        win.move(ID, 150, 120, 0);
        return movedTo;
    })
    .then(body => {
        console.log("winMove", body.x, body.y);
        return ask("getGeometry", ID);
    })
    .then(([geometry]) => {
        console.log("geometry", JSON.stringify(geometry));
        win.resize(ID, 320, null, 0);
        console.log("resized", JSON.stringify(win.getGeometrySync(ID)));
        win.removeWindow(ID);
        return ask("getGeometry", ID);
    })
    .then(([geometry]) => {
        console.log("after removal", JSON.stringify(geometry));
        wexa.exit(0);
    })
    .catch(error => fail(error.message));
