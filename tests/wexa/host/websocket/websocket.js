// The global WebSocket against the test's servers on loopback.
// Arguments: a ws:// URL of an echo server, a wss:// URL of one with a
// self-signed certificate, and a ws:// URL of a closed port.
const [url, tlsUrl, closedUrl] = wexa.args;

function opened(ws) {
    return new Promise((resolve, reject) => {
        ws.onopen = () => resolve(ws);
        ws.onerror = e => reject(new Error("no open: " + e.message));
    });
}
function next(ws) {
    return new Promise(resolve => { ws.onmessage = e => resolve(e.data); });
}
function ended(ws) {
    return new Promise(resolve => {
        let error = "";
        ws.onerror = e => { error = e.message; };
        ws.onclose = e => resolve({ code: e.code, reason: e.reason, error: error, state: ws.readyState });
    });
}

const ws = new WebSocket(url, "chat");
let ws2 = null;
let listened = 0;
console.log("new", ws.readyState, typeof ws.socketId, ws.socketId === ws._socketId, ws.binaryType);
try {
    ws.send("too early");
} catch (e) {
    console.log("early send:", e.message.split(":")[0]);
}
opened(ws).then(() => {
    console.log("open", ws.readyState, ws.readyState === WebSocket.OPEN);
    ws.send("h\u00e9llo");
    return next(ws);
}).then(text => {
    console.log("text", text);
    ws.send(new Uint8Array([1, 2, 255]));
    return next(ws);
}).then(data => {
    console.log("binary", data instanceof ArrayBuffer, Array.from(new Uint8Array(data)).join(","));
    ws.addEventListener("close", () => ++listened);
    const serverClose = ended(ws);
    ws.send("close 4000 bye");
    return serverClose;
}).then(s => {
    console.log("server close", s.code, s.reason, s.error === "", s.state, listened);
    ws2 = new WebSocket(url);
    console.log("second id", ws2.socketId === ws.socketId + 1);
    return opened(ws2);
}).then(() => {
    try {
        ws2.close(1005);
    } catch (e) {
        console.log("bad code:", e.name);
    }
    const clientClose = ended(ws2);
    ws2.close(4321, "done");
    console.log("closing", ws2.readyState);
    return clientClose;
}).then(c => {
    console.log("client close", c.code, c.reason, c.state);
    return ended(new WebSocket(closedUrl));
}).then(refused => {
    console.log("refused", refused.code, /refused/i.test(refused.error), refused.reason === refused.error);
    return ended(new WebSocket("not a web socket"));
}).then(bad => {
    console.log("bad url", bad.code, bad.error.indexOf("invalid web socket URL") === 0);
    return ended(new WebSocket(tlsUrl));
}).then(tls => {
    console.log("tls", tls.code, tls.error.indexOf("certificate refused") === 0, /self/i.test(tls.error));
    return Promise.all([opened(new WebSocket(url)), opened(new WebSocket(url))]);
}).then(([a, b]) => {
    // Messages of two sockets in turns: each reaches its own socket, its
    // handler called on it with the event, then its listener.
    return new Promise(resolve => {
        const seen = new Map([[a, []], [b, []]]);
        for (const s of [a, b]) {
            s.onmessage = function (e) {
                seen.get(s).push([this === s, e.target === s, e.type, e.data, Object.keys(e).join(",")].join(" "));
            };
            s.addEventListener("message", e => {
                seen.get(s).push("listener " + e.data);
                if (seen.get(a).length === 6 && seen.get(b).length === 6)
                    resolve([a, b, seen]);
            });
        }
        for (const text of ["1", "2", "3"]) {
            a.send("a" + text);
            b.send("b" + text);
        }
    });
}).then(([a, b, seen]) => {
    console.log("a:", seen.get(a).join("; "));
    console.log("b:", seen.get(b).join("; "));
    const closed = ended(b);
    b.close();
    // a is left open: the end of the run closes it.
    return closed;
}).then(c => {
    console.log("b closed", c.code);
    console.log("end");
    wexa.exit(0);
}).catch(e => {
    console.error("failed:", e.message);
    wexa.exit(3);
});
