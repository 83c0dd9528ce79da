// A board over page STEP (0) of the courseware FILE. DELAY ms (0) after the
// courseware has loaded, while that page may still render on the
// courseware thread, the script prints "exit" and ends the run with
// wexa.exit(CODE) (0), whatever the render is doing.
//
//   wexa-host --load vogui board_exit.js FILE.pdf [STEP [DELAY [CODE]]]
const win = NativeModules.RCTQWinManager;
const [file, step = "0", delay = "0", code = "0"] = wexa.args;

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    let loaded = false;
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        viewSize: { width: 800, height: 600 },
        hsceneSize: { width: 800, height: 600 },
        sceneColor: "#ffffff",
        courseStep: Number(step),
        courseWare: file,
        onCourseWare: event => {
            if (event.info.state !== 1 || loaded)
                return;
            loaded = true;
            console.log(event.info.error ? "courseware failed: " + event.info.error
                                         : "courseware loaded: " + event.info.pageCount + " pages");
            setTimeout(() => {
                console.log("exit");
                wexa.exit(Number(code));
            }, Number(delay));
        },
        style: { left: 0, top: 0, width: 800, height: 600 },
    });
    UIManager.setChildren(rootTag, [tag]);
});

win.createWindow(1, { title: "Board", app_name: "Board", geometry: { width: 800, height: 600 } }, () => {});
