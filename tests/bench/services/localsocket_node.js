// The reference of localsocket.js: the same length-prefixed exchange over a
// Unix socket in Node.js. A client sends COUNT packets of SIZE bytes (a
// 4-byte big-endian length, then the payload) to a server of the same
// process, which sends each one back; at most WINDOW are on their way.
//
//   node localsocket_node.js COUNT SIZE WINDOW PATH
"use strict";
const net = require("net");
const fs = require("fs");

const count = Number(process.argv[2]);
const size = Number(process.argv[3]);
const windowSize = Math.min(count, Number(process.argv[4]));
const path = process.argv[5];

// Calls onPacket(payload) for each whole packet of the stream.
function framer(onPacket) {
    let chunks = [];
    let buffered = 0;
    return function (chunk) {
        chunks.push(chunk);
        buffered += chunk.length;
        for (;;) {
            if (buffered < 4)
                return;
            if (chunks[0].length < 4)
                chunks = [Buffer.concat(chunks)];
            const length = chunks[0].readInt32BE(0);
            if (buffered < 4 + length)
                return;
            if (chunks[0].length < 4 + length)
                chunks = [Buffer.concat(chunks)];
            const first = chunks[0];
            onPacket(first.subarray(4, 4 + length));
            buffered -= 4 + length;
            if (first.length === 4 + length)
                chunks.shift();
            else
                chunks[0] = first.subarray(4 + length);
        }
    };
}

function packet(payload) {
    const header = Buffer.allocUnsafe(4);
    header.writeInt32BE(payload.length, 0);
    return [header, payload];
}

function write(socket, payload) {
    const [header, body] = packet(payload);
    socket.write(header);
    socket.write(body);
}

try { fs.unlinkSync(path); } catch (e) { /* not there */ }
const server = net.createServer(function (socket) {
    socket.on("data", framer(function (payload) { write(socket, payload); }));
});
server.listen(path, function () {
    const payload = Buffer.alloc(size, 0x70);
    let sent = 0;
    let received = 0;
    let started = 0;
    const client = net.connect(path, function () {
        started = Date.now();
        while (sent < windowSize) {
            write(client, payload);
            ++sent;
        }
    });
    client.on("data", framer(function (data) {
        if (data.length !== size)
            throw new Error("packet of " + data.length + " bytes");
        if (++received === count) {
            console.log("ms " + (Date.now() - started));
            client.destroy();
            server.close();
            try { fs.unlinkSync(path); } catch (e) { /* gone */ }
            process.exit(0);
        } else if (sent < count) {
            write(client, payload);
            ++sent;
        }
    }));
});
