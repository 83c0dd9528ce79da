// Text that begins with U+FEFF through the global WebSocket: a message and
// a close reason reach the script with the mark, as browsers deliver them,
// and the message sent back is the bytes that came.
// Argument: a ws:// URL of a server that sends the text EF BB BF 78, and
// closes with 4001 and the reason EF BB BF "bye" once a message comes back.
const [url] = wexa.args;
// The text's characters, those outside printable ASCII as \uXXXX, and its length.
const show = s => s.replace(/[^\x20-\x7e]/g, c => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"))
    + " " + s.length;

const ws = new WebSocket(url);
ws.onmessage = e => {
    console.log("message", show(e.data));
    ws.send(e.data);
};
ws.onclose = e => {
    console.log("close", e.code, show(e.reason));
    wexa.exit(0);
};
ws.onerror = e => {
    console.error("failed:", e.message);
    wexa.exit(3);
};
