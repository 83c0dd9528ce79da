// The global WebSocket against servers of the test that record what they
// get, break the protocol, send too much, flood it with pings or never
// answer a close; and what may not go into an opening handshake.
// Arguments: ws:// URLs of a server that records requests and answers
// closes, one that sends a text that is not UTF-8, one that sends a message
// over the limit (the host runs with WEXA_WEBSOCKET_MAX_MESSAGE=1024), one
// that floods pings and never reads, and one that never answers a close.
const [recordUrl, utf8Url, bigUrl, floodUrl, silentUrl] = wexa.args;

function refused(protocols, options) {
    try {
        new WebSocket(recordUrl, protocols, options);
        return "accepted";
    } catch (e) {
        return e.name;
    }
}

// The events of a socket up to its close, in one line.
function events(ws, onOpen) {
    return new Promise(resolve => {
        const seen = [];
        ws.onopen = () => {
            seen.push(ws.protocol ? "open " + ws.protocol : "open");
            if (onOpen)
                onOpen(ws);
        };
        ws.onmessage = () => seen.push("message");
        ws.onerror = () => seen.push("error");
        ws.onclose = e => {
            seen.push("close " + e.code + " " + e.wasClean);
            resolve(seen.join(", "));
        };
    });
}

console.log("protocol with CR LF:", refused("chat\r\nX-Injected: 1"));
console.log("protocol with a space:", refused(["chat", "a b"]));
console.log("empty protocol:", refused(""));
console.log("header name with CR LF:", refused([], { headers: { "X-A\r\nX-Injected": "1" } }));
console.log("header value with CR LF:", refused([], { headers: { "X-A": "1\r\nX-Injected: 1" } }));
console.log("header value with NUL:", refused([], { headers: { "X-A": "1\u0000" } }));

events(new WebSocket(recordUrl, ["chat", "v2"], { headers: { "X-Token": "abc" } }), ws => ws.close(4000, "done"))
    .then(line => {
        console.log("closed by the script:", line);
        return events(new WebSocket(utf8Url));
    }).then(line => {
        console.log("not UTF-8:", line);
        return events(new WebSocket(bigUrl));
    }).then(line => {
        console.log("too big:", line);
        return events(new WebSocket(floodUrl));
    }).then(line => {
        console.log("ping flood:", line);
        return events(new WebSocket(silentUrl), ws => ws.close());
    }).then(line => {
        console.log("close never answered:", line);
        wexa.exit(0);
    }).catch(e => {
        console.error("failed:", e.message);
        wexa.exit(3);
    });
