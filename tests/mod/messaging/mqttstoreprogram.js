// One of two programs of one user on one message store, for
// tst_mqttsharedstore. The shared client connects to the broker at
// 127.0.0.1:PORT with the client id ID, subscribes to "/" and "/im/#" with
// QoS 1 and to "ctl/#" with QoS 0, and prints a line for each thing that
// happens:
//   pong TEXT                 a message on "ctl/ping" came: the script thread answers
//   logined                   the login command opened the store
//   message TOPIC MSGID UID   a chat message was filed and reported
//   error JSON                an "error" event
// Every fifth chat message it clears its conversation's unread count and
// reads the conversations and the unread sum, as a program showing them
// does. A message on "ctl/end" ends the run.
//
//   wexa-host --load vomod mqttstoreprogram.js PORT ID
const mqtt = NativeModules.ZUDMqtt;
const SHARED = 1;
let filed = 0;

function utf8(buffer) {
    return new TextDecoder().decode(buffer);
}

DeviceEventEmitter.addListener("mqtt_events", event => {
    if (event.clientRef !== SHARED)
        return;
    switch (event.event) {
    case "connect":
        // In this order: once "ctl/#" answers, the others are in place.
        mqtt.subscribe(SHARED, "/", 1);
        mqtt.subscribe(SHARED, "/im/#", 1);
        mqtt.subscribe(SHARED, "ctl/#", 0);
        break;
    case "logined":
        console.log("logined");
        break;
    case "message": {
        const m = event.message;
        const text = utf8(m.data);
        if (m.topic === "ctl/end") {
            wexa.exit(0);
        } else if (m.topic === "ctl/ping") {
            console.log("pong " + text);
        } else if (m.topic.startsWith("/im/")) {
            console.log("message " + m.topic + " " + m.msgid + " " + JSON.parse(text).uid);
            if (++filed % 5 === 0) {
                const target = m.topic.split("/")[3];
                mqtt.clearUnread(SHARED, "user", target, () => {});
                mqtt.getConversations(SHARED, ["user"], () => {});
                mqtt.getUnreadCount(SHARED, ["user"], () => {});
            }
        }
        break;
    }
    case "error":
        console.log("error " + JSON.stringify(event.message));
        break;
    }
});

mqtt.sharedConnect({ host: "127.0.0.1", port: Number(wexa.args[0]), clientId: wexa.args[1], keepalive: 60 }, "");
