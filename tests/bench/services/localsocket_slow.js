// A script slower than its peer: listens on PATH, and spends SPIN_MS of busy
// time on each "data" event of the one connection it accepts, until COUNT
// packets have arrived. Prints "received <count> <bytes>". Run under
// /usr/bin/time to see how much memory the process held meanwhile; the peer
// is localsocket_writer.py.
//
//   wexa-host --load vomod localsocket_slow.js PATH COUNT SPIN_MS
const path = wexa.args[0];
const count = Number(wexa.args[1]);
const spin = Number(wexa.args[2]);
const servers = NativeModules.RNLocalServerManager;
let received = 0;
let bytes = 0;

DeviceEventEmitter.addListener("socket_events", function (e) {
    if (e.event !== "data")
        return;
    const until = Date.now() + spin;
    while (Date.now() < until) {
        // the script is busy
    }
    bytes += e.data.byteLength;
    if (++received === count) {
        console.log("received " + received + " " + bytes);
        wexa.exit(0);
    }
});

servers.createServer(1);
servers.listen(1, path, function (ok) {
    if (!ok) {
        console.error("cannot listen on " + path);
        wexa.exit(2);
    }
});
