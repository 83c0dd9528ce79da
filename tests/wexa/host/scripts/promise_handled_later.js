// A rejection that the script handles later in the same turn, by its own
// code or in a reaction of that turn, is not reported.
// exit: 0
// out: caught early
// out: caught in a reaction
// out: caught from a module
// out: chained 2
const t = NativeModules.WexaTestModule;
const early = Promise.reject(new Error("early"));
const late = new Promise((resolve, reject) => reject(new Error("in a reaction")));
Promise.resolve().then(() => late.catch(e => console.log("caught", e.message)));
early.catch(e => console.log("caught", e.message));

t.settleJS(false, "from a module").then(undefined, () => {
    // A rejection made and handled within one callback's turn.
    const inner = t.settleJS(true, 1).then(() => { throw new Error("a module"); });
    return Promise.resolve().then(() => inner.catch(e => console.log("caught from", e.message)));
}).then(() => Promise.all([1, Promise.resolve(2)]))
    .then(values => console.log("chained", values[1]))
    .then(() => wexa.exit(0));
