// A board over the second page of the courseware named by the first
// argument; the run ends as soon as the courseware has loaded, while that
// page still renders on the courseware thread.
//
//   wexa-host --load vogui --grab FOLDER grab_while_rendering.js FILE.pdf
const win = NativeModules.RCTQWinManager;

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    let loaded = false;
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        viewSize: { width: 800, height: 600 },
        hsceneSize: { width: 800, height: 600 },
        sceneColor: "#ffffff",
        courseStep: 1,
        courseWare: wexa.args[0],
        onCourseWare: event => {
            if (event.info.state !== 1 || loaded)
                return;
            loaded = true;
            console.log(event.info.error ? "courseware failed: " + event.info.error
                                         : "courseware loaded: " + event.info.pageCount + " pages");
            wexa.exit(0);
        },
        style: { left: 0, top: 0, width: 800, height: 600 },
    });
    UIManager.setChildren(rootTag, [tag]);
});

win.createWindow(1, { title: "Board", app_name: "Board", geometry: { width: 800, height: 600 } }, () => {});
