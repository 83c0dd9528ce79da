// A classroom screen in one window through libvogui (and libvomod's MQTT
// chat when a broker is given): the board over a courseware page with its
// tool bar and page navigation, the courseware list beside it, the user list
// and a chat line.
//
//   wexa-host examples/classroom.js [HOST [PORT]]
//
// The lesson and the photo are the example's own files (lesson.pdf,
// photo.png), the pictures of the bars and lists its resource file
// (examples.rcc); scripts/make-example-files.py draws them. Without HOST the
// chat line says that no broker was given and the rest runs; with it (PORT
// defaults to 1883) a second client plays the server and sends the login,
// then the teacher says hello through the broker and the chat line shows the
// message as it comes back.
//
// The views report what the user does and change nothing themselves: a
// click in the courseware list comes as onActivate, the navigation bar's
// page buttons as onCoursePage; the script answers with the props.
const win = NativeModules.RCTQWinManager;
const board = NativeModules.RCTQWhiteBoardManager;
const cwlist = NativeModules.RCTQCWareListViewManager;
const users = NativeModules.RCTQUserListViewManager;
const mqtt = NativeModules.ZUDMqtt;
const WINDOW = 1;
const TEACHER = 1;
const folder = wexa.scriptDir;
const broker = wexa.args[0] ? { host: wexa.args[0], port: Number(wexa.args[1] || 1883) } : null;

wexa.registerResource("examples.rcc");

// Tool-button mask bits and the bar's places.
const CURSOR = 0x1, PENCIL = 0x4, LINES = 0x8, SHAPES = 0x40, TEXT = 0x800, COLOR = 0x1000,
      THICKNESS = 0x2000, UNDO = 0x4000, REDO = 0x8000, ERASE = 0x400000, ZOOM = 0x80000;
const LEFT = 1;

const later = ms => new Promise(resolve => setTimeout(resolve, ms));
let done = null;
const finished = new Promise(resolve => { done = resolve; });
// The chat ends on its own; the screen is ready once the page is drawn.
let chatEnded = null;
const chatOver = new Promise(resolve => { chatEnded = resolve; });
let pageShown = null;
const pageReady = new Promise(resolve => { pageShown = resolve; });

const tags = {};
const coursewares = {
    lesson: { md5: "lesson", type: "pdf", title: "Lesson", srcPath: folder + "/lesson.pdf",
              docPath: folder + "/lesson.pdf", state: 2, flags: 1 },
    photo: { md5: "photo", type: "png", title: "Photo", srcPath: folder + "/photo.png",
             docPath: folder + "/photo.png", state: 2 },
};

// ---- the views -------------------------------------------------------------------

function place(left, top, width, height) {
    return { left: left, top: top, width: width, height: height };
}

function makeBoard(rootTag) {
    let loaded = false;
    tags.board = UIManager.allocateTag();
    UIManager.createView(tags.board, "RCTQWhiteBoard", rootTag, {
        userId: TEACHER,
        isSpeaker: true,
        viewSize: { width: 1600, height: 900 },
        hsceneSize: { width: 1600, height: 900 },
        sceneColor: "#ffffff",
        toolButton: CURSOR | PENCIL | LINES | SHAPES | TEXT | COLOR | THICKNESS | UNDO | REDO | ERASE | ZOOM,
        toolBarPos: LEFT,
        lockToolBar: true,
        showNaviBar: true,
        courseStep: 0,
        courseWare: coursewares.lesson.docPath,
        onCourseWare: event => {
            if (event.info.state !== 1 || loaded)
                return;
            loaded = true;
            if (event.info.error) {
                console.log("courseware failed: " + event.info.error);
                pageShown();
                return;
            }
            console.log("board: lesson loaded, " + event.info.pageCount + " pages");
            drawItems();
            // The pages render on the courseware thread; give them a moment.
            later(1200).then(pageShown);
        },
        onCoursePage: event => {
            console.log("board: page " + (event.step + 1) + " asked for");
            UIManager.updateView(tags.board, "RCTQWhiteBoard", { courseStep: event.step });
        },
        onError: event => console.log("board error: " + event.message),
        style: place(0, 0, 640, 360),
    });
}

function drawItems() {
    // The teacher's notes on whiteboard 1: a red rectangle and a blue line;
    // a pupil's green ellipse comes as a peer's message.
    board.setAnnotations(tags.board, 1, [
        { type: 5, uid: TEACHER, oid: 1, x: 200, y: 150, w: 500, h: 300, pw: 8, cr: "#ff0000" },
        { type: 2, uid: TEACHER, oid: 2, x1: 200, y1: 600, x2: 1400, y2: 600, pw: 8, cr: "#0000ff" },
    ]);
    board.annotMessage(tags.board, {
        wid: 1, msg: 3,
        data: { uid: 12, item: [{ type: 6, uid: 12, oid: 1, x: 900, y: 150, w: 400, h: 300, pw: 8, cr: "#00aa00" }] },
    });
}

function makeCoursewareList(rootTag) {
    tags.cwlist = UIManager.allocateTag();
    UIManager.createView(tags.cwlist, "RCTQCWareListView", rootTag, {
        docfmts: ["pdf"],
        imgfmts: ["png", "jpg"],
        hsceneSize: { width: 400, height: 225 },
        vsceneSize: { width: 225, height: 400 },
        activeCourseWare: "lesson",
        onActivate: event => {
            const cw = coursewares[event.md5];
            if (!cw)
                return;
            console.log("courseware list: " + cw.title + " chosen");
            UIManager.updateView(tags.cwlist, "RCTQCWareListView", { activeCourseWare: cw.md5 });
            UIManager.updateView(tags.board, "RCTQWhiteBoard", { courseWare: cw.docPath, courseStep: 0 });
        },
        style: place(650, 6, 150, 588),
    });
    cwlist.setItems(tags.cwlist, [coursewares.lesson, coursewares.photo,
                                  { md5: "", title: "Blank board", state: 2, page: 0 }]);
    cwlist.setAnnot(tags.cwlist, "", 0, [
        { type: 6, uid: TEACHER, oid: 1, x: 100, y: 40, w: 200, h: 150, pw: 8, cr: "#00aa00" },
    ]);
}

function makeUserList(rootTag) {
    // Two pictures of their own, 16 x 16 PNGs as data URLs.
    const teacherFace = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGO4o6FBEmIY1TCqYfhqAAAyBCwQhvh37QAAAABJRU5ErkJggg==";
    const pupilFace = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGPQiLpDEmIY1TCqYfhqAABeaV4QTcmYsgAAAABJRU5ErkJggg==";
    const names = ["Ms Moreau", "Ada", "Ben", "Chloé", "David", "Emma", "Farid", "Grace", "Hugo", "Inès", "Jonas",
                   "Kim", "Léa"];
    tags.users = UIManager.allocateTag();
    UIManager.createView(tags.users, "RCTQUserListView", rootTag, {
        faceSize: { width: 24, height: 24 },
        iconSize: { width: 16, height: 16 },
        iconSpace: 4,
        onHandup: event => {
            console.log("user list: hand of " + event.userid + " taken");
            users.updateUsers(tags.users, [{ uid: event.userid, handup: 0 }]);
        },
        style: place(0, 370, 300, 224),
    });
    // The pupils without a picture of their own get the application's
    // default face; two raised hands and a flower.
    users.addUsers(tags.users, names.map((name, i) => ({
        uid: i + 1,
        name: name,
        icon: i === 0 ? teacherFace : i % 4 === 1 ? pupilFace : "",
        role: i === 0 ? { name: "Teacher" } : {},
        roles: i === 0 ? ["teacher"] : ["student"],
        level: i === 0 ? 0 : 2,
        flower: i === 5 ? 3 : 0,
        handup: [0, 0, 0, 2, 0, 0, 0, 1][i] || 0,
    })));
    console.log("user list: " + names.length + " people");
}

function makeChat(rootTag) {
    tags.chatTitle = UIManager.allocateTag();
    UIManager.createView(tags.chatTitle, "RCTQLabel", rootTag, {
        text: "<b>Chat</b>", style: place(310, 370, 330, 20),
    });
    tags.chatLog = UIManager.allocateTag();
    UIManager.createView(tags.chatLog, "RCTQTextEdit", rootTag, {
        readOnly: true, html: "", style: place(310, 392, 330, 168),
    });
    tags.chatLine = UIManager.allocateTag();
    UIManager.createView(tags.chatLine, "RCTQLineEdit", rootTag, {
        placeholderText: broker ? "Say something" : "Chat is off (no broker given)",
        style: place(310, 566, 330, 26),
    });
}

// ---- the chat through MQTT -------------------------------------------------------

const chatLines = [];
function showChat(line) {
    chatLines.push(line);
    UIManager.updateView(tags.chatLog, "RCTQTextEdit", { html: chatLines.join("<br>") });
}

function utf8(buffer) {
    return new TextDecoder().decode(buffer);
}

function startChat() {
    if (!broker) {
        console.log("chat: no broker address given; the rest runs without chat");
        showChat("<i>No broker address given: chat is off.</i>");
        chatEnded();
        return;
    }
    const SHARED = 1;
    const topic = "/im/user/" + TEACHER;
    let server = 0;
    let ended = false;
    const end = () => {
        if (ended)
            return;
        ended = true;
        // The login stays on the broker as a retained message: take it away.
        if (server)
            mqtt.publish(server, "/", "", 1, true);
        later(200).then(() => {
            if (server)
                mqtt.removeClient(server);
            chatEnded();
        });
    };
    DeviceEventEmitter.addListener("mqtt_events", event => {
        const ref = event.clientRef;
        switch (event.event) {
        case "connect":
            if (ref === SHARED) {
                mqtt.subscribe(SHARED, "/", 1);
                mqtt.subscribe(SHARED, "/im/#", 1);
            } else {
                mqtt.publish(server, "/", JSON.stringify({ cmd: "login", session: "classroom", userid: TEACHER }),
                             1, true);
            }
            break;
        case "logined":
            console.log("chat: logged in through " + broker.host + ":" + broker.port);
            mqtt.publish(SHARED, topic, JSON.stringify({
                uid: "c" + Date.now(), type: "text", ts: Date.now(), snduid: TEACHER, content: "Good morning, class!",
            }), 1, false);
            break;
        case "message":
            if (ref === SHARED && event.message.topic === topic) {
                const text = JSON.parse(utf8(event.message.data)).content;
                console.log("chat: received \"" + text + "\"");
                showChat("<b>Ms Moreau:</b> " + text);
                end();
            }
            break;
        case "error":
            console.log("chat: broker " + broker.host + ":" + broker.port + " error: " + event.message.desc);
            showChat("<i>Chat error: " + event.message.desc + "</i>");
            end();
            break;
        }
    });
    showChat("<i>Connecting to " + broker.host + ":" + broker.port + "...</i>");
    const options = { host: broker.host, port: broker.port };
    mqtt.createClient(Object.assign({ clientId: "classroom-example-server" }, options)).then(ref => {
        server = ref;
        mqtt.connect(server);
        mqtt.sharedConnect(options, "");
    });
}

// ---- the window ------------------------------------------------------------------

AppRegistry.registerComponent("Classroom", rootTag => {
    makeBoard(rootTag);
    makeCoursewareList(rootTag);
    makeUserList(rootTag);
    makeChat(rootTag);
    UIManager.setChildren(rootTag, [tags.board, tags.cwlist, tags.users, tags.chatTitle, tags.chatLog, tags.chatLine]);
    startChat();
    // The list sorts a second after the last change; then the current row
    // is the teacher.
    later(1300).then(() => users.locateUser(tags.users, TEACHER));
    Promise.all([pageReady, chatOver, later(1500)]).then(done);
});

win.createWindow(WINDOW, {
    title: "Classroom",
    app_name: "Classroom",
    geometry: { width: 810, height: 600 },
}, () => {});

finished.then(() => {
    console.log("done");
    wexa.exit(0);
});
