// Module events reach their listeners, the listener count drives
// observing, removal stops delivery; device and app events by name.
// exit: 0
// out: start 0 false 0 0
// out: added 3 true 1 0
// out: a 1
// out: b 1
// out: pong 2
// out: removed a 2 true 1 0
// out: b 3
// out: removed all 0 false 1 1
// out: device finished
// out: app active
// out: added again 1 true 2 1
// out: done
// err: I/wtest: start observing
// err: I/wtest: stop observing
// err: I/wtest: start observing
const t = NativeModules.WexaTestModule;
const emitter = new NativeEventEmitter(t);

function counts() {
    const o = t.observing();
    return [o.listeners, o.observing, o.starts, o.stops].join(" ");
}
// Answers after everything the module sent before it.
function barrier() {
    return new Promise(resolve => t.echoUI(0, () => resolve()));
}

console.log("start", counts());
const a = emitter.addListener("ping", body => console.log("a", body.n));
const b = emitter.addListener("ping", body => console.log("b", body.n));
const pong = emitter.addListener("pong", body => console.log("pong", body.n));
console.log("added", counts());
t.emitEvent("ping", { n: 1 });
t.emitEvent("pong", { n: 2 });
barrier()
    .then(() => {
        a.remove();
        a.remove(); // a second remove changes nothing
        console.log("removed a", counts());
        t.emitEvent("ping", { n: 3 });
        return barrier();
    })
    .then(() => {
        b.remove();
        pong.remove();
        console.log("removed all", counts());
        t.emitEvent("ping", { n: 4 });
        return barrier();
    })
    .then(() => {
        const device = DeviceEventEmitter.addListener("trans_events", body => console.log("device", body.event));
        const app = DeviceEventEmitter.addListener("appState", body => console.log("app", body.state));
        t.emitDevice("trans_events", { event: "finished" });
        t.emitApp("appState", { state: "active" });
        return barrier().then(() => {
            device.remove();
            app.remove();
            t.emitDevice("trans_events", { event: "late" });
            t.emitApp("appState", { state: "late" });
            return barrier();
        });
    })
    .then(() => {
        emitter.addListener("ping", () => {});
        console.log("added again", counts());
        console.log("done");
        wexa.exit(0);
    })
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
