// The client of scripts/bench-websocket.sh, one file for both sides:
// wexa-host runs it over the runtime's WebSocket, Node.js 20 (node
// --experimental-websocket) over its built-in one, the reference. It sends
// COUNT messages to an echo server in windows of WINDOW (the next window
// once the last one came back; 1: one round trip after the other): "text",
// frames like a whiteboard's, or "binary", SIZE bytes each; checks every echo
// against what was sent. "receive" asks the server for COUNT binary messages
// of SIZE bytes, checks and drops each. Then it closes and prints the time
// from the open to the last message and what came:
//   ms T
//   received N messages, B characters (text) or bytes (binary), M changed
// Arguments: URL text|binary|receive COUNT WINDOW [SIZE]
"use strict";
const node = typeof process === "object" && process.versions !== undefined && process.versions.node !== undefined;
const [url, kind, countText, windowText, sizeText] = node ? process.argv.slice(2) : wexa.args;
const count = Number(countText);
const windowSize = Number(windowText);
const size = Number(sizeText || 0);

function finish(code) {
    if (node)
        process.exit(code);
    else
        wexa.exit(code);
}

function text(i) {
    return "42[\"wbmsg\", {\"data\":{\"cur\":[" + (i % 1600) + "," + (i % 900) + "],\"item\":[{\"oid\":" + i +
           ",\"uid\":7}],\"uid\":7},\"msg\":2,\"wid\":1}]";
}
function binary(i) {
    const bytes = new Uint8Array(size);
    bytes[0] = i & 255;
    bytes[size - 1] = (i >> 8) & 255;
    return bytes;
}
function changed(data, i) {
    if (kind === "text")
        return data !== text(i);
    const bytes = new Uint8Array(data);
    return bytes.length !== size || bytes[0] !== (i & 255) || bytes[size - 1] !== ((i >> 8) & 255);
}

const ws = new WebSocket(url);
ws.binaryType = "arraybuffer";
let sent = 0;
let received = 0;
let bytes = 0;
let changes = 0;
let start = 0;

function sendWindow() {
    const end = Math.min(sent + windowSize, count);
    for (; sent < end; ++sent)
        ws.send(kind === "text" ? text(sent) : binary(sent));
}

ws.onopen = () => {
    start = Date.now();
    if (kind === "receive")
        ws.send("push " + count + " " + size);
    else
        sendWindow();
};
ws.onmessage = e => {
    const i = received++;
    bytes += kind === "text" ? e.data.length : e.data.byteLength;
    if (changed(e.data, i))
        ++changes;
    if (received === count) {
        console.log("ms " + (Date.now() - start));
        console.log("received " + received + " messages, " + bytes + (kind === "text" ? " characters, " : " bytes, ") +
                    changes + " changed");
        ws.onclose = () => finish(0);
        ws.close();
    } else if (received === sent && kind !== "receive") {
        sendWindow();
    }
};
ws.onerror = e => {
    console.error("error: " + e.message);
    finish(1);
};
