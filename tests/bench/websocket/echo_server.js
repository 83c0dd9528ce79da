// The echo server of scripts/bench-websocket.sh, on 127.0.0.1: a plain
// web socket server (RFC 6455) on Node's TCP sockets, the code of neither
// client that the script compares. Every data frame goes back as it came
// (unmasked, with its FIN bit and opcode, so messages keep their frames), a
// ping gets its pong, a close its close; the text "push N SIZE" is answered
// with N binary messages of SIZE bytes. Prints "port N" once it listens;
// ends when its standard input closes.
"use strict";
const net = require("net");
const crypto = require("crypto");

function header(first, length) {
    if (length <= 125)
        return Buffer.from([first, length]);
    if (length <= 0xffff) {
        const h = Buffer.alloc(4);
        h[0] = first;
        h[1] = 126;
        h.writeUInt16BE(length, 2);
        return h;
    }
    const h = Buffer.alloc(10);
    h[0] = first;
    h[1] = 127;
    h.writeBigUInt64BE(BigInt(length), 2);
    return h;
}

// "push N SIZE": N binary messages of SIZE bytes, message i with i & 255
// first and i >> 8 & 255 last, as fast as the client takes them.
function pushBinary(socket, count, size) {
    let sent = 0;
    function more() {
        while (sent < count) {
            const payload = Buffer.alloc(size);
            payload[0] = sent & 255;
            payload[size - 1] = (sent >> 8) & 255;
            ++sent;
            if (!socket.write(Buffer.concat([header(0x82, size), payload]))) {
                socket.once("drain", more);
                return;
            }
        }
    }
    more();
}

const server = net.createServer(socket => {
    socket.setNoDelay(true);
    const chunks = [];
    let buffered = 0;
    let open = false;
    // The bytes that came, in one buffer (only once a frame may be whole).
    function take() {
        const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, buffered);
        chunks.length = 0;
        return all;
    }
    let need = 2;
    socket.on("data", chunk => {
        chunks.push(chunk);
        buffered += chunk.length;
        if (buffered < need)
            return;
        let buf = take();
        if (!open) {
            const end = buf.indexOf("\r\n\r\n");
            if (end < 0) {
                chunks.push(buf);
                return;
            }
            const head = buf.subarray(0, end).toString("latin1");
            const key = /^sec-websocket-key:\s*(\S+)/im.exec(head)[1];
            const accept = crypto.createHash("sha1").update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")
                .digest("base64");
            socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                         "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
            open = true;
            buf = buf.subarray(end + 4);
        }
        const out = [];
        let pos = 0;
        need = 2;
        for (;;) {
            if (buf.length - pos < 2)
                break;
            const first = buf[pos];
            let length = buf[pos + 1] & 127;
            const masked = (buf[pos + 1] & 128) !== 0;
            let at = pos + 2;
            if (length === 126) {
                if (buf.length - pos < 4)
                    break;
                length = buf.readUInt16BE(pos + 2);
                at = pos + 4;
            } else if (length === 127) {
                if (buf.length - pos < 10)
                    break;
                length = Number(buf.readBigUInt64BE(pos + 2));
                at = pos + 10;
            }
            const mask = at;
            if (masked)
                at += 4;
            if (buf.length < at + length) {
                need = at + length - pos;
                break;
            }
            const payload = buf.subarray(at, at + length);
            if (masked) {
                for (let i = 0; i < length; ++i)
                    payload[i] ^= buf[mask + (i & 3)];
            }
            pos = at + length;
            const opCode = first & 15;
            if (opCode === 8) {
                out.push(header(0x88, Math.min(length, 2)), payload.subarray(0, 2));
                socket.end(Buffer.concat(out));
                return;
            }
            const push = opCode === 1 ? /^push (\d+) (\d+)$/.exec(payload.toString("latin1")) : null;
            if (push)
                pushBinary(socket, Number(push[1]), Number(push[2]));
            else if (opCode === 9)
                out.push(header(0x8a, length), payload);
            else if (opCode !== 10)
                out.push(header(first, length), payload);
        }
        if (out.length > 0)
            socket.write(Buffer.concat(out));
        buffered = buf.length - pos;
        if (buffered > 0)
            chunks.push(buf.subarray(pos));
    });
    socket.on("error", () => socket.destroy());
});

server.listen(0, "127.0.0.1", () => {
    console.log("port " + server.address().port);
});
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
