// A courseware thumbnail list through libvogui: a PDF and a picture rendered
// as thumbnails with their badges, a blank board with a stroke drawn over
// it, a courseware still on its way (progress disk) and one that failed (red
// frame and reload sign).
//
//   wexa-host --load vogui examples/courseware-list.js [FOLDER]
//
// FOLDER holds lesson.pdf and photo.png; by default the example's own
// folder, whose files scripts/make-example-files.py draws. The
// list reports what the user does and changes nothing itself: a drop of
// files or a move of rows comes back as an event, and the script answers
// with the manager's methods and restorePendingAction.
const win = NativeModules.RCTQWinManager;
const list = NativeModules.RCTQCWareListViewManager;
const WINDOW = 1;
const folder = wexa.args[0] || wexa.scriptDir;
// The application's pictures (placeholder, reload and delete marks).
wexa.registerResource("examples.rcc");

let done = null;
const finished = new Promise(resolve => { done = resolve; });

AppRegistry.registerComponent("Courseware", rootTag => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQCWareListView", rootTag, {
        docfmts: ["pdf", "ppt", "pptx", "doc", "docx"],
        imgfmts: ["png", "jpg"],
        audiofmts: ["mp3"],
        videofmts: ["mp4"],
        hsceneSize: { width: 400, height: 300 },
        vsceneSize: { width: 300, height: 400 },
        activeCourseWare: "pdf-1",
        cwareDropFilter: ["*.pdf", "*.png"],
        onActivate: event => console.log("activated " + event.md5),
        onDelete: event => list.removeItem(tag, event.md5),
        onCWareDrop: event => {
            console.log("dropped " + event.items.length + " files at " + event.index);
            list.restorePendingAction(tag);
        },
        onCWareMove: event => {
            console.log("moved " + event.items.join(",") + " to " + event.index);
            list.restorePendingAction(tag);
        },
        style: { left: 10, top: 8, width: 140, height: 705 },
    });
    UIManager.setChildren(rootTag, [tag]);

    list.setItems(tag, [
        { md5: "pdf-1", type: "pdf", title: "Lesson", srcPath: folder + "/lesson.pdf",
          docPath: folder + "/lesson.pdf", state: 2, flags: 1 },
        { md5: "img-1", type: "png", title: "Photo", srcPath: folder + "/photo.png",
          docPath: folder + "/photo.png", state: 2 },
        { md5: "", title: "Blank board", state: 2, page: 0 },
        { md5: "pdf-2", type: "pdf", title: "Downloading", state: 1, progress: 30 },
    ]);
    list.addItem(tag, { md5: "pdf-3", type: "pdf", title: "Broken", state: 3 });
    // The board's strokes on the blank board: a red rectangle, then a blue
    // line added by a later message.
    list.setAnnot(tag, "", 0, [
        { type: 5, uid: 1, oid: 1, x: 100, y: 75, w: 200, h: 150, pw: 8, cr: "#ff0000" },
    ]);
    list.updateAnnot(tag, "", 0, {
        msg: 3, data: { item: [{ type: 2, uid: 1, oid: 2, x1: 40, y1: 260, x2: 360, y2: 260, pw: 8, cr: "#0000ff" }] },
    });
    console.log("list filled: 5 items");
    // Thumbnails render on the courseware thread; give them a moment.
    setTimeout(done, 2500);
});

win.createWindow(WINDOW, {
    title: "Courseware",
    app_name: "Courseware",
    geometry: { width: 160, height: 720 },
}, () => {});

finished.then(() => {
    console.log("done");
    wexa.exit(0);
});
