// A script faster than its peer: connects to PATH and sends COUNT packets of
// SIZE bytes at once; counts the "error" events of sends the socket refused
// (its bound of unsent bytes reached) and, once the peer has closed, prints
// "sent <count> refused <n>".
//
//   wexa-host --load vomod localsocket_sender.js PATH COUNT SIZE
// The peer is localsocket_reader.py.
const path = wexa.args[0];
const count = Number(wexa.args[1]);
const size = Number(wexa.args[2]);
const sockets = NativeModules.RNLocalSocketManager;
const Client = 1;
let refused = 0;

DeviceEventEmitter.addListener("socket_events", function (e) {
    if (e.event === "connected") {
        const payload = new ArrayBuffer(size);
        new Uint8Array(payload).fill(0x73);
        for (let i = 0; i < count; ++i)
            sockets.sendData(Client, payload);
    } else if (e.event === "error") {
        ++refused;
    } else if (e.event === "disconnected") {
        console.log("sent " + count + " refused " + refused);
        wexa.exit(0);
    }
});

sockets.createSocket(Client);
sockets.connect(Client, path);
