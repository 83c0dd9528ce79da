// What a socket's events reach: nothing of a message after the script's
// close(), and the listeners as each event starts.
// Arguments: a ws:// URL of a server that sends a burst of text messages
// right after the handshake and more when the client's close comes (before
// it answers the close), and a ws:// URL of an echo server.
const [burstUrl, echoUrl] = wexa.args;

// The script closes at the first message: the rest of the burst was on its
// way, and the server sends more after the close.
function closedAtFirst() {
    return new Promise(resolve => {
        const ws = new WebSocket(burstUrl);
        let before = 0, after = 0, listened = 0;
        ws.onmessage = () => {
            if (ws.readyState !== WebSocket.OPEN) {
                ++after;
                return;
            }
            ++before;
            ws.close();
        };
        // Called for the event being dispatched when close() came, as
        // every listener of an event is.
        ws.addEventListener("message", () => ++listened);
        ws.onclose = e => resolve([before, after, listened, ws.readyState, e.code, e.wasClean].join(" "));
    });
}

// Listeners added while an event is dispatched (by the handler or by a
// listener) get the next event; one removed meanwhile is not called.
function listenersDuringDispatch() {
    return new Promise(resolve => {
        const ws = new WebSocket(echoUrl);
        const seen = [];
        const lateOfHandler = e => seen.push("late of handler " + e.data);
        const lateOfListener = e => seen.push("late of listener " + e.data);
        const goneByHandler = e => seen.push("gone by handler " + e.data);
        const goneByListener = e => seen.push("gone by listener " + e.data);
        ws.onopen = () => {
            ws.send("1");
            ws.send("2");
        };
        ws.onmessage = e => {
            seen.push("handler " + e.data);
            if (e.data === "1") {
                ws.addEventListener("message", lateOfHandler);
                ws.removeEventListener("message", goneByHandler);
            }
        };
        ws.addEventListener("message", e => {
            seen.push("listener " + e.data);
            if (e.data === "1") {
                ws.addEventListener("message", lateOfListener);
                ws.removeEventListener("message", goneByListener);
            } else {
                ws.close();
            }
        });
        ws.addEventListener("message", goneByHandler);
        ws.addEventListener("message", goneByListener);
        ws.onclose = () => resolve(seen.join(", "));
    });
}

closedAtFirst().then(line => {
    console.log("closed at the first message:", line);
    return listenersDuringDispatch();
}).then(line => {
    console.log("listeners:", line);
    wexa.exit(0);
}).catch(e => {
    console.error("failed:", e.message);
    wexa.exit(3);
});
