// Bytes handed to the script as buffers, dropped at once: web socket
// messages (module events) from a server that sends COUNT binary messages of
// 1 MiB, then the answers of a module to as many calls. Run with --debug:
// the host has the engine collect past its bound (a debug line each time).
// Arguments: a ws:// URL of that server, COUNT.
const [url, countText] = wexa.args;
const count = Number(countText);
const module = NativeModules.WexaTestModule;

let bytes = 0;
function answers(left, done) {
    if (left === 0)
        return done();
    module.echoJS(new ArrayBuffer(1024 * 1024), value => {
        bytes += value.byteLength;
        answers(left - 1, done);
    });
}

const ws = new WebSocket(url);
ws.onmessage = e => {
    bytes += e.data.byteLength;
};
ws.onclose = e => {
    console.log("messages", bytes, e.code);
    bytes = 0;
    answers(count, () => {
        console.log("answers", bytes);
        wexa.exit(0);
    });
};
ws.onerror = e => {
    console.error("failed:", e.message);
    wexa.exit(3);
};
