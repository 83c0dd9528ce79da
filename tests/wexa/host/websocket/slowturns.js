// Eight sockets, four at a time, each reopened as the last of its slot
// closes, on a thread whose turns a loaded machine stretches past the
// close time (5 s): once all four sockets have their echo, the script
// closes them together and keeps the thread busy, and again in the turn
// that tells it of the first closes. The server answers each close at
// once: every close is clean, with the script's code.
// Arguments: a ws:// URL of an echo server; the busy time in ms.
const url = wexa.args[0];
const busyMs = Number(wexa.args[1]);
const slots = 4;
const perSlot = 2;
const echoed = new Map();
const bad = [];
let done = 0;
let slowCloseTurn = false;

function busy() {
    const until = Date.now() + busyMs;
    while (Date.now() < until) {
        // a long turn
    }
}

function openIn(slot, round) {
    const ws = new WebSocket(url);
    const seen = [];
    ws.onopen = () => {
        seen.push("open");
        ws.send("hello " + slot);
    };
    ws.onmessage = () => {
        seen.push("echo");
        echoed.set(slot, ws);
        if (echoed.size < slots)
            return;
        echoed.forEach((socket, i) => socket.close(4000 + i, "bye"));
        echoed.clear();
        slowCloseTurn = true;
        busy();
    };
    ws.onerror = e => seen.push("error " + e.message);
    ws.onclose = e => {
        if (e.code !== 4000 + slot || !e.wasClean || seen.join(" ") !== "open echo")
            bad.push("slot " + slot + " round " + round + ": " + seen.join(" ") + ", close " + e.code + " " + e.wasClean);
        if (round + 1 < perSlot)
            openIn(slot, round + 1);
        if (slowCloseTurn) {
            // The first close told: the others wait in the system meanwhile.
            slowCloseTurn = false;
            busy();
        }
        if (round + 1 === perSlot && ++done === slots) {
            console.log((slots * perSlot - bad.length) + " of " + slots * perSlot + " closed clean");
            bad.forEach(line => console.log(line));
            wexa.exit(0);
        }
    };
}

for (let slot = 0; slot < slots; ++slot)
    openIn(slot, 0);
