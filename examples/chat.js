// Chat through libvomod's ZUDMqtt and a local MQTT broker: the shared client
// connects, a second client plays the server and sends the login command on
// "/", the shared client opens the user's message store and asks for missed
// messages, sends a chat message to itself, receives and files it, and lists
// the conversation. The conversation with itself is cleared first, so that
// every run prints the same.
//
//   wexa-host --load vomod examples/chat.js [HOST [PORT]]
//
// Without HOST the example starts a broker of its own on loopback (Debian's
// mosquitto, which scripts/setup.sh installs into /usr/sbin, off a normal
// user's PATH: it is looked for on the PATH, then there) and stops it at the
// end; with HOST it uses that broker (PORT defaults to 1883), e.g. one
// started with "/usr/sbin/mosquitto -p 1883 &". The store is the file
// users/42/msg.db in the runtime's data folder ($WEXA_DATA_DIR when set).
const mqtt = NativeModules.ZUDMqtt;
const processes = NativeModules.RNProcessManager;
const BROKER = 1;
const ownBroker = !wexa.args[0];
// A port of this run's own for its own broker, below the ports the system
// hands out for outgoing connections (32768 on).
const options = ownBroker ? { host: "127.0.0.1", port: 20000 + processes.APPLICATION_PID % 12000 }
                          : { host: wexa.args[0], port: Number(wexa.args[1] || 1883) };
const SHARED = 1;
const me = 42;
const chatTopic = "/im/user/" + me;
let server = 0;
let fetchSeen = false;
let chatReceived = false;

// Payloads arrive as an ArrayBuffer; this reads them as UTF-8 text.
function utf8(buffer) {
    return new TextDecoder().decode(buffer);
}

// A callback method as a promise of its answer (the values as an array).
function ask(method, ...args) {
    return new Promise(resolve => mqtt[method](...args, (...answer) => resolve(answer)));
}

function finish(code) {
    // The login stays on the broker as a retained message: take it away.
    if (server)
        mqtt.publish(server, "/", "", 1, true);
    setTimeout(() => {
        if (server)
            mqtt.removeClient(server);
        if (ownBroker)
            processes.killProcess(BROKER);
        wexa.exit(code);
    }, 200);
}

function listConversation() {
    ask("getConversations", SHARED, ["user"])
        .then(([conversations]) => {
            conversations.forEach(c => console.log("conversation " + c.type + "/" + c.target + ": unread " +
                                                   c.unread + ", last: " + c.lastmsg));
            return ask("getMessages", SHARED, "user", String(me), 0, 10);
        })
        .then(([messages]) => {
            messages.forEach(m => console.log("message " + m.msgid + " from " + m.senduserid + ": " + m.content));
            finish(0);
        });
}

DeviceEventEmitter.addListener("mqtt_events", event => {
    const ref = event.clientRef;
    switch (event.event) {
    case "connect":
        if (ref === SHARED) {
            console.log("shared client connected");
            mqtt.subscribe(SHARED, "/", 1);
            mqtt.subscribe(SHARED, "/im/#", 1);
        } else {
            // Retained, so the shared client gets it whenever it subscribes.
            mqtt.subscribe(server, "/", 0);
            mqtt.publish(server, "/", JSON.stringify({ cmd: "login", session: "sess-demo", userid: me }), 1, true);
        }
        break;
    case "logined":
        console.log("logged in as user " + me);
        // The store is open now: what earlier runs filed goes. Only a
        // conversation the store has is cleared: its message table comes
        // with its first message, and the store logs "delete table error"
        // for a conversation without one (a fresh data folder), as it does
        // for every table it cannot empty.
        ask("getConversations", SHARED, ["user"])
            .then(([conversations]) => {
                if (conversations.some(c => c.target === String(me)))
                    return ask("clearMessages", SHARED, "user", String(me));
            })
            .then(() => {
                mqtt.publish(SHARED, chatTopic, JSON.stringify({
                    uid: "m" + Date.now(), type: "text", ts: Date.now(), snduid: me, content: "hello from chat.js",
                }), 1, false);
            });
        break;
    case "message": {
        const text = utf8(event.message.data);
        if (ref !== SHARED && event.message.topic === "/" && text.indexOf("\"fetch\"") >= 0 && !fetchSeen) {
            fetchSeen = true;
            console.log("server got a fetch request");
        } else if (ref === SHARED && event.message.topic === chatTopic) {
            chatReceived = true;
            console.log("received on " + chatTopic + ": " + JSON.parse(text).content);
        } else {
            break;
        }
        if (fetchSeen && chatReceived)
            listConversation();
        break;
    }
    case "error":
        console.error("client " + ref + " error " + event.message.error + ": " + event.message.desc);
        finish(1);
        break;
    }
});

// Two clients with one client id would push each other off the broker.
function start() {
    mqtt.createClient(Object.assign({ clientId: "chat-example-server" }, options)).then(ref => {
        server = ref;
        mqtt.connect(server);
        mqtt.sharedConnect(options, "");
    });
}

// Where mosquitto may be, in the order tried.
const MOSQUITTO = ["mosquitto", "/usr/sbin/mosquitto"];
let tried = 0;
function startBroker() {
    // Without a configuration file mosquitto listens on loopback only.
    processes.startProcess(BROKER, MOSQUITTO[tried], ["-p", String(options.port)], () => {});
}

if (ownBroker) {
    const brokerEvents = new NativeEventEmitter(processes);
    brokerEvents.addListener("procError", e => {
        // Only a failed start (QProcess::FailedToStart) tries the next place.
        if (e.error !== 0)
            return;
        if (++tried < MOSQUITTO.length)
            return startBroker();
        console.error("cannot start mosquitto: install it, or give the address of a broker");
        wexa.exit(1);
    });
    brokerEvents.addListener("procStarted", () => {
        console.log("started a broker on loopback");
        // It takes connections a few tenths of a second after its start.
        setTimeout(start, 700);
    });
    startBroker();
} else {
    start();
}
