// Promises reject with an Error holding the module's text (and code).
// exit: 0
// out: settleUI rejected: true ui failed undefined
// out: settleJS rejected: true js failed undefined
// out: settleWorker rejected: true worker failed undefined
// out: rejectWithCode rejected: true coded failure E_TEST
// out: settled 1 2
const t = NativeModules.WexaTestModule;

function report(method) {
    return function (e) {
        console.log(method, "rejected:", e instanceof Error, e.message, e.code);
    };
}

t.settleUI(false, "ui failed")
    .then(() => console.log("settleUI resolved"), report("settleUI"))
    .then(() => t.settleJS(false, "js failed"))
    .then(() => console.log("settleJS resolved"), report("settleJS"))
    .then(() => t.settleWorker(false, "worker failed"))
    .then(() => console.log("settleWorker resolved"), report("settleWorker"))
    .then(() => t.rejectWithCode("E_TEST", "coded failure"))
    .then(() => console.log("rejectWithCode resolved"), report("rejectWithCode"))
    .then(() => Promise.all([t.settleJS(true, 1), t.settleUI(true, 2)]))
    .then(values => console.log("settled", values[0], values[1]))
    .then(() => wexa.exit(0))
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
