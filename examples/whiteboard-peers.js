// Two whiteboards kept equal over a local socket: run this script twice, once
// to listen and once to connect, on the same socket name.
//
//   wexa-host --load vogui --load vomod examples/whiteboard-peers.js listen NAME
//   wexa-host --load vogui --load vomod examples/whiteboard-peers.js connect NAME
//   wexa-host examples/whiteboard-peers.js
//
// Without arguments this process listens on a name of its own and starts
// the connecting side itself, as a second wexa-host process on this script
// (whose output it does not show), and prints its own side.
//
// Each board reports its own changes through its "onEvent" function; the
// script sends each such "wbmsg" message to the other process, whose board
// takes it with annotMessage. The socket carries one JSON frame per packet
// (the module puts the length in front).
//
// Each side starts with its own notes on whiteboard 1 (user 7 a rectangle and
// a line, user 8 an ellipse) and puts them aside with a clear before the two
// meet; nothing of that goes out. Then, taking turns, each brings its notes
// back with an undo, the connecting side clears and undoes, and the listening
// side redoes its first clear (its peer made those items anew) and undoes it
// again. Each board learns the other's items only from its messages.
//
// At the end each side prints the records its board holds, as the board
// itself reports them: it clears once more and undoes that, and the undo's
// message lists every item, bottom first; these two messages stay local.
// Output: one line per change, "record {...}" lines, then "done". The
// connecting side reads its records first, and the listening side closes
// the link after its own: the connecting side's log shows that close as the
// warning "socket error: 1: 1" (socket 1, 1: the peer closed), and a line
// before it says that it is expected.
const win = NativeModules.RCTQWinManager;
const board = NativeModules.RCTQWhiteBoardManager;
const sockets = NativeModules.RNLocalSocketManager;
const servers = NativeModules.RNLocalServerManager;

const processes = NativeModules.RNProcessManager;

const together = wexa.args.length === 0;
const role = together ? "listen" : wexa.args[0];
const socketName = together ? "wbpeers-" + processes.APPLICATION_PID : wexa.args[1];
if ((role !== "listen" && role !== "connect") || !socketName) {
    console.error("usage: whiteboard-peers.js listen|connect NAME");
    wexa.exit(2);
}
const listening = role === "listen";
const USER = listening ? 7 : 8;
const WID = 1;
const MSG_ADD = 3;
const MSG_DEL = 4;
const MSG_NAMES = { 3: "add", 4: "delete", 5: "edit" };
// Undo, redo and clear are board actions only while their buttons are on.
const UNDO_REDO_CLEAR = 0x4000 | 0x8000 | 0x20000;

const NOTES = listening ? [
    { type: 5, uid: 7, oid: 1, x: 200, y: 150, w: 500, h: 300, pw: 8, cr: "#ff0000" },
    { type: 2, uid: 7, oid: 2, x1: 200, y1: 600, x2: 1400, y2: 600, pw: 8, cr: "#0000ff" },
] : [
    { type: 6, uid: 8, oid: 1, x: 900, y: 150, w: 400, h: 300, pw: 8, cr: "#00aa00" },
];

// The changes after the two have met, in order; each side makes its own and
// then hands the turn over.
const STEPS = [
    { who: "listen", method: "undo", msg: MSG_ADD },
    { who: "connect", method: "undo", msg: MSG_ADD },
    { who: "connect", method: "clearAllItems", msg: MSG_DEL },
    { who: "connect", method: "undo", msg: MSG_ADD },
    { who: "listen", method: "redo", msg: MSG_DEL },
    { who: "listen", method: "undo", msg: MSG_ADD },
];

// Nothing here waits for ever: a run that is not over by then ends.
let stage = "starting";
setTimeout(() => fail("timed out while " + stage), 20000);

function fail(text) {
    console.error("whiteboard-peers (" + role + "): " + text);
    wexa.exit(3);
}

function utf8(buffer) {
    return new TextDecoder().decode(buffer);
}

// ---- the board ----

let boardTag = 0;
let keepLocal = true;    // the board's messages stay here while set
let waiter = null;       // { msg, resolve }: who waits for the board's next message of a type

function onBoardMessage(event) {
    const message = { wid: event.wid, msg: event.msg, data: event.data };
    if (!keepLocal && MSG_NAMES[event.msg])
        send({ kind: "wbmsg", message: message });
    if (waiter && waiter.msg === event.msg) {
        const w = waiter;
        waiter = null;
        w.resolve(message);
    }
}

// Calls a board method that makes the board send one message of type msg;
// answers that message.
function boardAction(method, msg) {
    return new Promise(resolve => {
        waiter = { msg: msg, resolve: resolve };
        board[method](boardTag);
    });
}

function itemCount(message) {
    return (message.data.item || []).length;
}

// The board's own report of its items: clear, then undo the clear. The
// undo's add message holds the whole record of every item it made again.
// An empty board sends neither message: the time-out reports it.
function printRecords() {
    stage = "reading the records";
    keepLocal = true;
    return boardAction("clearAllItems", MSG_DEL)
        .then(() => boardAction("undo", MSG_ADD))
        .then(message => {
            for (const record of message.data.item)
                console.log("record " + JSON.stringify(record));
        });
}

// ---- the link ----

let peer = 0;            // the socket to the other process
let connected = false;
let prepared = false;
let saidHello = false;
let peerHello = false;

function send(frame) {
    sockets.sendData(peer, JSON.stringify(frame));
}

// Makes this side's steps from index i on, then hands the turn over.
function play(i) {
    if (i === STEPS.length) {
        askedForRecords = true;
        send({ kind: "read" });
        stage = "waiting for the peer's records";
        return;
    }
    if (STEPS[i].who !== role) {
        send({ kind: "turn", next: i });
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

// Both sides say hello once their notes are put aside and the link is up;
// the listening side starts when it has heard the other.
function sayHello() {
    if (saidHello || !prepared || !connected)
        return;
    saidHello = true;
    keepLocal = false;
    send({ kind: "hello" });
    start();
}

function start() {
    if (listening && saidHello && peerHello)
        play(0);
}

// The side that made the last step asks for the records first and reads
// last; the other reads and asks back; the first then says good-bye, closes
// the link and ends; the other ends once the link is closed. One of the two
// always hears the other close the link, whatever the order: a close that
// comes while a socket is open is the socket error "peer closed".
let askedForRecords = false;
let finishing = false;

function onFrame(frame) {
    switch (frame.kind) {
    case "hello":
        peerHello = true;
        start();
        break;
    case "wbmsg":
        board.annotMessage(boardTag, frame.message);
        console.log("applied " + MSG_NAMES[frame.message.msg] + " " + itemCount(frame.message));
        break;
    case "turn":
        play(frame.next);
        break;
    case "read":
        printRecords().then(() => {
            if (askedForRecords) {
                send({ kind: "bye" });
                // Closed from this side (once the good-bye is out), so this
                // side does not hear the other close it: a socket error.
                sockets.disconnect(peer);
                finishing = true;
                stage = "closing the link";
                console.log("done");
            } else {
                console.log("the peer closes the link once it has its records: the warning \"socket error: " +
                            peer + ": 1\" (peer closed) that follows is expected");
                askedForRecords = true;
                send({ kind: "read" });
                stage = "waiting for the peer's records";
            }
        }).catch(error => fail(String(error)));
        break;
    case "bye":
        // The other side closes the link next: this side ends on that.
        finishing = true;
        stage = "waiting for the peer to close the link";
        console.log("done");
        break;
    default:
        fail("unknown frame " + frame.kind);
    }
}

DeviceEventEmitter.addListener("socket_events", e => {
    if (e.socketId !== peer)
        return;
    if (e.event === "data") {
        onFrame(JSON.parse(utf8(e.data)));
    } else if (e.event === "connected") {
        connected = true;
        sayHello();
    } else if (finishing) {
        // The link closed after the good-bye, by this side or the other.
        wexa.exit(0);
    } else if (e.event === "error" && !connected && (e.error === 0 || e.error === 2)) {
        // Refused or not found: the listener is not there yet.
        setTimeout(() => sockets.connect(peer, socketName), 100);
    } else {
        fail("the link ended: " + e.event + (e.error === undefined ? "" : " " + e.error));
    }
});

DeviceEventEmitter.addListener("server_events", e => {
    if (e.event !== "new_connection" || peer)
        return;
    peer = e.socketId;
    connected = true;
    sayHello();
});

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
    // This side's notes, put aside before the two meet.
    stage = "putting the notes aside";
    board.setAnnotations(tag, WID, NOTES);
    boardAction("clearAllItems", MSG_DEL).then(message => {
        console.log("put aside " + itemCount(message));
        prepared = true;
        sayHello();
    }).catch(error => fail(String(error)));
});

win.createWindow(1, {
    title: "Whiteboard " + role,
    app_name: "Board",
    geometry: { width: 800, height: 450 },
}, () => {});

if (listening) {
    stage = "listening";
    servers.createServer(1);
    servers.listen(1, socketName, ok => {
        if (!ok)
            fail("cannot listen on " + socketName);
        else if (together)
            processes.startProcess(1, "/proc/self/exe", ["--timeout", "30", wexa.scriptDir + "/whiteboard-peers.js",
                                                         "connect", socketName], () => {});
    });
} else {
    stage = "connecting";
    peer = 1;
    sockets.createSocket(peer);
    sockets.connect(peer, socketName);
}
