// A board over the courseware named by the first argument; a second after
// it has loaded (its first page then draws on the document library's
// threads), the run ends with wexa.exit(3) whatever that render is doing.
//
//   wexa-host --load vogui exit_while_drawing.js FILE.pdf
const win = NativeModules.RCTQWinManager;

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    let loaded = false;
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        viewSize: { width: 800, height: 450 },
        hsceneSize: { width: 800, height: 450 },
        courseStep: 0,
        courseWare: wexa.args[0],
        onCourseWare: event => {
            if (event.info.state !== 1 || loaded)
                return;
            loaded = true;
            console.log(event.info.error ? "courseware failed: " + event.info.error
                                         : "courseware loaded: " + event.info.pageCount + " pages");
            setTimeout(() => {
                console.log("exit");
                wexa.exit(3);
            }, 1000);
        },
        style: { left: 0, top: 0, width: 800, height: 450 },
    });
    UIManager.setChildren(rootTag, [tag]);
});

win.createWindow(1, { title: "Board", app_name: "Board", geometry: { width: 800, height: 450 } }, () => {});
