// Text with NUL characters through the global WebSocket: every message and
// close reason comes whole, with its length.
// Arguments: a ws:// URL of an echo server; one of a server that sends
// "a\0b\0c", "\0start" and "end\0", then closes with 4000 "bye\0now"; one of
// a server that sends nothing (the script closes with 4321 "done\0here").
const [echoUrl, rawUrl, quietUrl] = wexa.args;
const show = s => JSON.stringify(s) + " " + s.length;
const texts = ["a\0b\0c", "\0start", "end\0"];

function failed(e) {
    console.error("failed:", e.message);
    wexa.exit(3);
}

function quiet() {
    const ws = new WebSocket(quietUrl);
    ws.onopen = () => ws.close(4321, "done\0here");
    ws.onclose = e => {
        console.log("quiet close", e.code);
        wexa.exit(0);
    };
    ws.onerror = failed;
}

function echo() {
    const ws = new WebSocket(echoUrl);
    let n = 0;
    ws.onopen = () => texts.forEach(t => ws.send(t));
    ws.onmessage = e => {
        console.log("echo", show(e.data), e.data === texts[n++]);
        if (n === texts.length)
            ws.close();
    };
    ws.onclose = quiet;
    ws.onerror = failed;
}

const raw = new WebSocket(rawUrl);
raw.onmessage = e => console.log("raw", show(e.data));
raw.onclose = e => {
    console.log("raw close", e.code, show(e.reason));
    echo();
};
raw.onerror = failed;
