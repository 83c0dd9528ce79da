// MQTT publish and receive from a script through wexa-host: one created
// client of ZUDMqtt publishes COUNT payloads of about SIZE bytes at QOS,
// another client receives them as "message" events, on a broker at
// 127.0.0.1:PORT. At QoS 0 the receiver is a created client; at QoS 1 and 2
// messages reach the scripts only once filed, so the receiver is the shared
// client, logged in, which files each chat message into its store (under
// $WEXA_DATA_DIR) before reporting it: the same work as bench_mqtt pubsub.
// Prints "ms <elapsed> received <n>", the time from the first publish call
// to the last message event; connections, subscriptions and the login are
// made before the clock starts. The reference is mosquitto_pub -l feeding
// mosquitto_sub, timed from the first line written to an already connected
// mosquitto_pub (scripts/bench-mqtt.sh).
//
//   wexa-host --load vomod pubsub.js PORT QOS COUNT SIZE
const mqtt = NativeModules.ZUDMqtt;
const port = Number(wexa.args[0]);
const qos = Number(wexa.args[1]);
const count = Number(wexa.args[2]);
const size = Number(wexa.args[3]);
const filed = qos > 0;
const SHARED = 1;
const topic = filed ? "/im/user/1" : "bench/script";
const options = { host: "127.0.0.1", port: port, keepalive: 600 };
let sub = 0;
let pub = 0;
let connected = 0;
let received = 0;
let started = 0;

function finish(code) {
    console.log("ms " + (Date.now() - started) + " received " + received);
    if (!filed)
        mqtt.removeClient(sub);
    mqtt.removeClient(pub);
    wexa.exit(code);
}

// A chat message of about size bytes when filed, else size bytes of "p".
function payloadOf(i) {
    if (!filed)
        return "p".repeat(size);
    const chat = JSON.stringify({ uid: "u" + i, type: "text", ts: i, snduid: 2, content: "" });
    return chat.slice(0, -2) + "p".repeat(Math.max(0, size - chat.length)) + chat.slice(-2);
}

function publishAll() {
    const payloads = [];
    for (let i = 1; i <= count; ++i)
        payloads.push(payloadOf(i));
    started = Date.now();
    for (let i = 0; i < count; ++i)
        mqtt.publish(pub, topic, payloads[i], qos, false);
}

DeviceEventEmitter.addListener("mqtt_events", event => {
    switch (event.event) {
    case "connect":
        if (++connected < 2)
            break;
        if (!filed) {
            mqtt.subscribe(sub, topic, qos);
            // The SUBACK has no event of its own: give it time to come.
            setTimeout(publishAll, 300);
        } else {
            mqtt.subscribe(sub, "/im/#", qos);
            mqtt.subscribe(sub, "/", 0);
            setTimeout(() => mqtt.publish(pub, "/", JSON.stringify({ cmd: "login", session: "bench", userid: 1 }),
                                          0, false), 300);
        }
        break;
    case "logined":
        setTimeout(publishAll, 300);
        break;
    case "message":
        if (event.clientRef === sub && event.message.topic === topic && ++received === count)
            finish(0);
        break;
    case "error":
        console.error("client " + event.clientRef + " error: " + JSON.stringify(event.message));
        finish(1);
        break;
    }
});

mqtt.createClient(Object.assign({ clientId: "bench-script-pub" }, options)).then(ref => {
    pub = ref;
    mqtt.connect(pub);
    if (filed) {
        sub = SHARED;
        mqtt.sharedConnect(Object.assign({ clientId: "bench-script-sub" }, options), "");
        return;
    }
    mqtt.createClient(Object.assign({ clientId: "bench-script-sub" }, options)).then(ref => {
        sub = ref;
        mqtt.connect(sub);
    });
});
