// A script that keeps its thread busy for longer than the stall time while
// frames its sockets have begun are finished: the server did not stop, and
// every socket gets its message whole and a clean close.
// Arguments: a ws:// URL of a server that sends the text "first" and half a
// frame after the handshake, and the rest of the frame and a close when a
// message of the client comes; the number of sockets.
const url = wexa.args[0];
const count = Number(wexa.args[1]);
const sockets = [];
const ends = [];
let firsts = 0;

for (let i = 0; i < count; ++i) {
    const ws = new WebSocket(url);
    const seen = [];
    ws.onmessage = e => {
        seen.push(e.data.length);
        if (e.data !== "first" || ++firsts < count)
            return;
        // Every socket is in the middle of a frame: its rest comes while
        // this turn keeps the thread.
        sockets.forEach(s => s.send("rest"));
        const until = Date.now() + 6500;
        while (Date.now() < until) {
            // busy
        }
    };
    ws.onerror = e => seen.push("error " + e.message);
    ws.onclose = e => {
        ends.push(seen.join(" ") + ", close " + e.code + " " + e.wasClean);
        if (ends.length < count)
            return;
        const whole = ends.filter(line => line === "5 1000, close 1000 true").length;
        console.log(whole + " of " + count + " whole");
        ends.filter(line => line !== "5 1000, close 1000 true").forEach(line => console.log(line));
        wexa.exit(0);
    };
    sockets.push(ws);
}
