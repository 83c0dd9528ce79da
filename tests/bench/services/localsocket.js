// Local-socket packets through wexa-host: a client sends COUNT packets of
// SIZE bytes to a server of the same script, which sends each one back; at
// most WINDOW packets are on their way at a time. Prints "ms <elapsed>" from
// the first packet sent to the last one back. The reference is
// localsocket_node.js, the same exchange in Node.js.
//
//   wexa-host --load vomod localsocket.js COUNT SIZE WINDOW NAME
const count = Number(wexa.args[0]);
const size = Number(wexa.args[1]);
const windowSize = Math.min(count, Number(wexa.args[2]));
const name = wexa.args[3];
const sockets = NativeModules.RNLocalSocketManager;
const servers = NativeModules.RNLocalServerManager;
const Client = 1;

const payload = new ArrayBuffer(size);
new Uint8Array(payload).fill(0x70);
let sent = 0;
let received = 0;
let started = 0;

function send() {
    sockets.sendData(Client, payload);
    ++sent;
}

DeviceEventEmitter.addListener("socket_events", function (e) {
    if (e.event === "data") {
        if (e.socketId !== Client) {
            sockets.sendData(e.socketId, e.data); // the server's echo
            return;
        }
        if (e.data.byteLength !== size) {
            console.error("packet of " + e.data.byteLength + " bytes");
            wexa.exit(2);
        }
        if (++received === count) {
            console.log("ms " + (Date.now() - started));
            wexa.exit(0);
        } else if (sent < count) {
            send();
        }
    } else if (e.event === "connected") {
        started = Date.now();
        while (sent < windowSize)
            send();
    } else if (e.event === "error") {
        console.error("socket error " + e.error + " on " + e.socketId);
        wexa.exit(2);
    }
});

servers.createServer(1);
servers.listen(1, name, function (ok) {
    if (!ok) {
        console.error("cannot listen on " + name);
        wexa.exit(2);
    }
    sockets.createSocket(Client);
    sockets.connect(Client, name);
});
