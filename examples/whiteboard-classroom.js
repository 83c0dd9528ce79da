// Two whiteboards in a classroom: each host process joins the same room of a
// Socket.IO server, and each board's changes reach the other through it.
//
//   /usr/bin/python3 examples/whiteboard-classroom-server.py 8090 & server=$!
//   wexa-host examples/whiteboard-classroom.js http://127.0.0.1:8090 room-1 teacher &
//   wexa-host examples/whiteboard-classroom.js http://127.0.0.1:8090 room-1 student
//   wait $!; kill $server
//
// Each side tries its first connection for 5 s, so the three may start at
// once; the server runs until it is stopped.
// Without arguments it plays the whole class by itself: it starts the server
// on a loopback port and a second host process as the student, prints the
// teacher's side, and ends both when the lesson is over.
//
// The script opens a web socket (the global WebSocket) to the server, does
// the Engine.IO and Socket.IO handshake on it and joins the room. Then it
// gives the socket's id to its board (the `socketId` prop): from then on the
// board itself sends each of its changes on that socket as a "wbmsg" event,
// and the server relays it to the others in the room. The script hands each
// "wbmsg" event that comes in to its board with annotMessage.
//
// The lesson: each side starts with its own notes on whiteboard 1 (the
// teacher a rectangle and a line, the student an ellipse) and puts them aside
// with a clear before joining. Then, taking turns (the script's own "lesson"
// events), each brings its notes back with an undo, the student clears and
// undoes, and the teacher redoes its clear and undoes it again. At the end
// each side leaves the room and prints the records its board holds, as the
// board reports them (a clear and its undo, which no one else sees now).
// Output: one line per change, "record {...}" lines, then "done".
const win = NativeModules.RCTQWinManager;
const board = NativeModules.RCTQWhiteBoardManager;

// The process module (libvomod) is needed only to play the whole class.
const processes = NativeModules.RNProcessManager;

const together = wexa.args.length === 0;
const PID = together ? processes.APPLICATION_PID : 0;
// Below the ports the system hands out for outgoing connections (32768 on).
const PORT = 20000 + PID % 12000;
const [serverUrl, room, role] = together
    ? ["http://127.0.0.1:" + PORT, "room-" + PID, "teacher"]
    : wexa.args;
if (!serverUrl || !room || (role !== "teacher" && role !== "student")) {
    console.error("usage: whiteboard-classroom.js [http://HOST:PORT ROOM teacher|student]");
    wexa.exit(2);
}
// The processes this script starts when it plays the whole class.
const SERVER = 1;
const STUDENT = 2;
let studentDone = !together;
if (together) {
    new NativeEventEmitter(processes).addListener("procFinished", e => {
        if (e.procId === STUDENT) {
            studentDone = true;
            if (leaving)
                endClass(0);
        }
    });
    console.log("classroom server on 127.0.0.1:" + PORT + ", room " + room);
    processes.startProcess(SERVER, "/usr/bin/python3",
                           [wexa.scriptDir + "/whiteboard-classroom-server.py", String(PORT)], () => {});
}

// Ends the run; the server goes with it.
function endClass(code) {
    if (together)
        processes.killProcess(SERVER);
    wexa.exit(code);
}
const teacher = role === "teacher";
const USER = teacher ? 7 : 8;
const WID = 1;
const MSG_ADD = 3;
const MSG_DEL = 4;
const MSG_NAMES = { 3: "add", 4: "delete", 5: "edit" };
// Undo, redo and clear are board actions only while their buttons are on.
const UNDO_REDO_CLEAR = 0x4000 | 0x8000 | 0x20000;

const NOTES = teacher ? [
    { type: 5, uid: 7, oid: 1, x: 200, y: 150, w: 500, h: 300, pw: 8, cr: "#ff0000" },
    { type: 2, uid: 7, oid: 2, x1: 200, y1: 600, x2: 1400, y2: 600, pw: 8, cr: "#0000ff" },
] : [
    { type: 6, uid: 8, oid: 1, x: 900, y: 150, w: 400, h: 300, pw: 8, cr: "#00aa00" },
];

const STEPS = [
    { who: "teacher", method: "undo", msg: MSG_ADD },
    { who: "student", method: "undo", msg: MSG_ADD },
    { who: "student", method: "clearAllItems", msg: MSG_DEL },
    { who: "student", method: "undo", msg: MSG_ADD },
    { who: "teacher", method: "redo", msg: MSG_DEL },
    { who: "teacher", method: "undo", msg: MSG_ADD },
];

// Nothing here waits for ever: a run that is not over by then ends.
let stage = "starting";
setTimeout(() => fail("timed out while " + stage), 25000);

function fail(text) {
    console.error("whiteboard-classroom (" + role + "): " + text);
    endClass(3);
}

// ---- the board ----

let boardTag = 0;
let waiter = null;       // { msg, resolve }: who waits for the board's next message of a type

function onBoardMessage(event) {
    if (waiter && waiter.msg === event.msg) {
        const w = waiter;
        waiter = null;
        w.resolve({ wid: event.wid, msg: event.msg, data: event.data });
    }
}

// Calls a board method that makes the board send one message of type msg;
// answers that message (by then it is on its way to the others).
function boardAction(method, msg) {
    return new Promise(resolve => {
        waiter = { msg: msg, resolve: resolve };
        board[method](boardTag);
    });
}

function itemCount(message) {
    return (message.data.item || []).length;
}

function printRecords() {
    stage = "reading the records";
    return boardAction("clearAllItems", MSG_DEL)
        .then(() => boardAction("undo", MSG_ADD))
        .then(message => {
            for (const record of message.data.item)
                console.log("record " + JSON.stringify(record));
        });
}

// ---- Socket.IO over the web socket ----
// Engine.IO packets: "0" open, "2" ping (answered "3"), "4" a message, which
// holds a Socket.IO packet: "0" connected, "2" an event [name, data], "3"
// the answer to an event, both with an optional number in front.

let socket = null;
const answers = {};
let nextAnswer = 0;

function emit(name, data, onAnswer) {
    let id = "";
    if (onAnswer) {
        id = String(nextAnswer++);
        answers[id] = onAnswer;
    }
    socket.send("42" + id + JSON.stringify([name, data]));
}

function onSocketIo(packet) {
    const type = packet[0];
    const rest = packet.slice(1);
    const digits = /^\d*/.exec(rest)[0];
    if (type === "0") {
        stage = "joining " + room;
        emit("join", room, joined);
    } else if (type === "2") {
        const event = JSON.parse(rest.slice(digits.length));
        onEvent(event[0], event[1]);
    } else if (type === "3" && answers[digits]) {
        const answer = answers[digits];
        delete answers[digits];
        answer.apply(null, JSON.parse(rest.slice(digits.length)));
    } else if (type === "4") {
        fail("the server refused: " + rest);
    }
}

// Opened once the board's own notes are put aside.
function connect() {
    stage = "connecting to " + serverUrl;
    socket = new WebSocket(serverUrl.replace(/^http/, "ws") + "/socket.io/?EIO=4&transport=websocket");
    socket.onmessage = e => {
        const text = e.data;
        if (text[0] === "0")
            socket.send("40");
        else if (text === "2")
            socket.send("3");
        else if (text[0] === "4")
            onSocketIo(text.slice(1));
    };
    socket.onopen = () => {
        opened = true;
        // Playing the whole class: the student joins once the server is up.
        if (together && !studentStarted) {
            studentStarted = true;
            processes.startProcess(STUDENT, "/proc/self/exe",
                                   ["--timeout", "30", wexa.scriptDir + "/whiteboard-classroom.js",
                                    serverUrl, room, "student"], () => {});
        }
    };
    socket.onerror = e => {
        // The server may not listen yet (started a moment ago, by this
        // script or beside it): the first connection is tried for 5 s, or
        // for as long as the run may take where this script started the
        // server itself (Python takes its time to start on a busy machine).
        if (!opened && ++connectTries < (together ? 250 : 50)) {
            socket.onclose = null;
            setTimeout(connect, 100);
            return;
        }
        fail("web socket: " + e.message);
    };
    socket.onclose = e => {
        if (!leaving)
            fail("the server closed the connection: " + e.code + " " + e.reason);
    };
}
let studentStarted = false;
let opened = false;
let connectTries = 0;

// ---- the lesson ----

let present = 0;         // participants in the room
let prepared = false;
let inRoom = false;
let leaving = false;

function joined(count) {
    inRoom = true;
    present = Math.max(present, count);
    // From now on the board's changes go out on the socket.
    UIManager.updateView(boardTag, "RCTQWhiteBoard", { socketId: socket.socketId });
    console.log("joined " + room);
    stage = "waiting for the others";
    begin();
}

function begin() {
    if (teacher && inRoom && prepared && present >= 2 && stage === "waiting for the others")
        play(0);
}

// Makes this side's steps from index i on, then hands the turn over.
function play(i) {
    if (i === STEPS.length) {
        emit("lesson", { end: true });
        finish();
        return;
    }
    if (STEPS[i].who !== role) {
        emit("lesson", { turn: i });
        stage = "waiting for the turn";
        return;
    }
    const step = STEPS[i];
    stage = "step " + i + " (" + step.method + ")";
    boardAction(step.method, step.msg).then(message => {
        console.log(step.method + ": sent " + MSG_NAMES[message.msg] + " " + itemCount(message));
        play(i + 1);
    }).catch(error => fail(String(error)));
}

// Reports the board's records, then leaves the room. The board sends what
// reading them does on its socket, which stays open until then; the others,
// leaving too, no longer apply it.
function finish() {
    leaving = true;
    printRecords().then(() => {
        socket.close(1000, "lesson over");
        console.log("done");
        if (studentDone)
            endClass(0);
    }).catch(error => fail(String(error)));
}

function onEvent(name, data) {
    if (name === "wbmsg") {
        if (leaving)
            return;
        board.annotMessage(boardTag, data);
        console.log("applied " + MSG_NAMES[data.msg] + " " + (data.data.item || []).length);
    } else if (name === "joined") {
        present = Math.max(present, data);
        begin();
    } else if (name === "lesson") {
        if (data.end)
            finish();
        else
            play(data.turn);
    }
}

AppRegistry.registerComponent("Board", rootTag => {
    const tag = UIManager.allocateTag();
    UIManager.createView(tag, "RCTQWhiteBoard", rootTag, {
        userId: USER,
        isSpeaker: true,
        toolButton: UNDO_REDO_CLEAR,
        viewSize: { width: 1600, height: 900 },
        hsceneSize: { width: 1600, height: 900 },
        sceneColor: "#ffffff",
        onEvent: onBoardMessage,
        onError: event => console.log("board error: " + event.message),
        style: { left: 0, top: 0, width: 800, height: 450 },
    });
    UIManager.setChildren(rootTag, [tag]);
    boardTag = tag;
    // This side's notes, put aside before joining.
    board.setAnnotations(tag, WID, NOTES);
    boardAction("clearAllItems", MSG_DEL).then(message => {
        console.log("put aside " + itemCount(message));
        prepared = true;
        connect();
    }).catch(error => fail(String(error)));
});

win.createWindow(1, {
    title: "Whiteboard " + role + " in " + room,
    app_name: "Board",
    geometry: { width: 800, height: 450 },
}, () => {});
