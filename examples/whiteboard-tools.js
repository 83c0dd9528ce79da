// The whiteboard's tool bar from a script: a window with a board whose
// tool-button mask asks for the drawing tools, the style buttons, undo and
// redo, the tool box button and the lock button (so the bar sits at an edge
// and slides out of sight when the pointer leaves it, until it is locked).
// The bar's look comes from the window's style sheet through the object
// names "QWBToolBar" and "QWBToolButton". The custom tools of the tool box
// are given as toolboxItems.
//
//   wexa-host --load vogui examples/whiteboard-tools.js
//
// The bar starts at the top edge and moves to the right edge, locked.
const win = NativeModules.RCTQWinManager;
// The buttons' pictures are the application's (":/wbres/*.png").
wexa.registerResource("examples.rcc");
const board = NativeModules.RCTQWhiteBoardManager;
const WINDOW = 1;

// Tool-button mask bits.
const CURSOR = 0x1, PENCIL = 0x4, LINES = 0x8, SHAPES = 0x40, TEXT = 0x800, COLOR = 0x1000,
      THICKNESS = 0x2000, UNDO = 0x4000, REDO = 0x8000, LOCK = 0x100000, TOOLBOX = 0x200000,
      ERASE = 0x400000;
// Bar positions: 1 left, 2 top, 3 right, 4 bottom.
const TOP = 2, RIGHT = 3;

const qss = "QWidget#QWBToolBar { background: #2a6fdb; border-radius: 3px; }"
          + "QToolButton#QWBToolButton { background: #e8eefc; border: none; }";

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        userId: 7,
        isSpeaker: true,
        viewSize: { width: 1600, height: 900 },
        hsceneSize: { width: 1600, height: 900 },
        sceneColor: "#ffffff",
        toolButton: CURSOR | PENCIL | LINES | SHAPES | TEXT | COLOR | THICKNESS | UNDO | REDO
                    | ERASE | TOOLBOX | LOCK,
        toolBarPos: TOP,
        toolboxItems: [
            { id: "ruler", name: "Ruler", icon: "" },
            { id: "timer", name: "Timer", icon: "" },
        ],
        onError: event => console.log("board error: " + event.message),
        style: { left: 0, top: 0, width: 640, height: 360 },
    });
    UIManager.setChildren(rootTag, [tag]);
    console.log("tool bar at the top");
    setTimeout(() => {
        UIManager.updateView(tag, "RCTQWhiteBoard", { toolBarPos: RIGHT, lockToolBar: true });
        console.log("tool bar at the right, locked");
        setTimeout(() => {
            console.log("done");
            wexa.exit(0);
        }, 300);
    }, 300);
});

win.createWindow(WINDOW, {
    title: "Whiteboard tools",
    app_name: "Board",
    geometry: { width: 640, height: 360 },
    style: { qss: qss },
}, () => {});
