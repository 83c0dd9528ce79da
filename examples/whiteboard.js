// A whiteboard through libvogui: a window with a board over the first page
// of a PDF, the items of whiteboard 1 given as a whole, one more added as a
// peer's message, and a floating form over the board that the script
// measures.
//
//   wexa-host --load vogui examples/whiteboard.js [FOLDER]
//
// FOLDER holds lesson.pdf; by default the example's own folder, whose
// lesson.pdf scripts/make-example-files.py draws. The board asks for other
// pages through its events and changes none itself: the script answers with
// courseStep.
const win = NativeModules.RCTQWinManager;
const board = NativeModules.RCTQWhiteBoardManager;
const WINDOW = 1;
const USER = 7;
const folder = wexa.args[0] || wexa.scriptDir;
// The application's pictures (tool bar, navigation bar, list marks).
wexa.registerResource("examples.rcc");

let done = null;
const finished = new Promise(resolve => { done = resolve; });

// A callback method as a promise of its answer (the values as an array).
function ask(method, ...args) {
    return new Promise(resolve => board[method](...args, (...answer) => resolve(answer)));
}

// The floating form's own application: a label.
AppRegistry.registerComponent("Note", (rootTag, props) => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQLabel", rootTag, {
        text: props.text,
        style: { left: 0, top: 0, width: 200, height: 60 },
    });
    UIManager.setChildren(rootTag, [tag]);
});

function drawItems(tag) {
    // The items of whiteboard 1 as a whole: a red rectangle and a blue line.
    board.setAnnotations(tag, 1, [
        { type: 5, uid: USER, oid: 1, x: 200, y: 150, w: 500, h: 300, pw: 8, cr: "#ff0000" },
        { type: 2, uid: USER, oid: 2, x1: 200, y1: 600, x2: 1400, y2: 600, pw: 8, cr: "#0000ff" },
    ]);
    // A peer adds an ellipse (message 3: items added).
    board.annotMessage(tag, {
        wid: 1, msg: 3,
        data: { uid: 8, item: [{ type: 6, uid: 8, oid: 1, x: 900, y: 150, w: 400, h: 300, pw: 8, cr: "#00aa00" }] },
    });
    console.log("items applied: 3");
}

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    let loaded = false;
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        userId: USER,
        isSpeaker: true,
        viewSize: { width: 1600, height: 900 },
        hsceneSize: { width: 1600, height: 900 },
        sceneColor: "#ffffff",
        courseStep: 0,
        courseWare: folder + "/lesson.pdf",
        onCourseWare: event => {
            if (event.info.state !== 1 || loaded)
                return;
            loaded = true;
            if (event.info.error) {
                console.log("courseware failed: " + event.info.error);
                done();
                return;
            }
            console.log("courseware loaded: " + event.info.pageCount + " pages");
            drawItems(tag);
            board.addForm(tag, { type: "Note", uid: USER, oid: 1, x: 1000, y: 600, w: 400, h: 120,
                                 text: "A note over the board" });
            ask("measureForm", tag, { uid: USER, oid: 1 }).then(rect => {
                console.log("form at " + rect.join(","));
                // The page renders on the courseware thread meanwhile;
                // wexa-host --grab waits for it before its picture.
                done();
            });
        },
        onError: event => console.log("board error: " + event.message),
        style: { left: 0, top: 0, width: 800, height: 450 },
    });
    UIManager.setChildren(rootTag, [tag]);
});

win.createWindow(WINDOW, {
    title: "Whiteboard",
    app_name: "Board",
    geometry: { width: 800, height: 450 },
}, () => {});

finished.then(() => {
    console.log("done");
    wexa.exit(0);
});
