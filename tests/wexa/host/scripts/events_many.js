// Many device events in one round reach their listener complete and in
// order, also when the round needs more than one call into the script.
// exit: 0
// out: first 0 6000 true
// out: last 5999 6000 true
const t = NativeModules.WexaTestModule;
const count = 6000;
let next = 0;
let inOrder = true;
DeviceEventEmitter.addListener("many_events", function (body) {
    if (body.n !== next || body.text !== "t" + next)
        inOrder = false;
    ++next;
    if (body.n === 0 || body.n === count - 1)
        console.log(body.n === 0 ? "first" : "last", body.n, count, inOrder);
    if (next === count)
        wexa.exit(0);
});
// Sent from the script thread in one turn: they wait for one round.
for (let i = 0; i < count; ++i)
    t.emitDevice("many_events", i % 2 ? { n: i, text: "t" + i } : { text: "t" + i, n: i, extra: null });
