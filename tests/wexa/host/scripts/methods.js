// Every method form, answered from the GUI, script and worker threads.
// exit: 0
// out: echoUI 1 gui
// out: echoJS "two" js
// out: echoWorker [3] worker
// out: syncUI {"thread":"gui","value":{"a":4}}
// out: syncJS {"thread":"js","value":5}
// out: settleUI six
// out: settleJS {"n":7}
// out: settleWorker 8
// out: recall [1,"two"]
// out: overload [1,"a"] [2,"a","b"]
// out: length 2 1 2 1 0 3
// out: name __bound function__ __bound function__
// out: choose 2 second
const t = NativeModules.WexaTestModule;

function callback(method, value) {
    return new Promise(function (resolve) {
        t[method](value, function (answer, thread) {
            console.log(method, JSON.stringify(answer), thread);
            resolve();
        });
    });
}

callback("echoUI", 1)
    .then(() => callback("echoJS", "two"))
    .then(() => callback("echoWorker", [3]))
    .then(() => {
        console.log("syncUI", JSON.stringify(t.syncUI({ a: 4 })));
        console.log("syncJS", JSON.stringify(t.syncJS(5)));
        return t.settleUI(true, "six");
    })
    .then(v => {
        console.log("settleUI", v);
        return t.settleJS(true, { n: 7 });
    })
    .then(v => {
        console.log("settleJS", JSON.stringify(v));
        return t.settleWorker(true, 8);
    })
    .then(v => {
        console.log("settleWorker", v);
        // Methods without an answer run in the order they were called.
        t.remember(1);
        t.remember("two");
        console.log("recall", JSON.stringify(t.recall()));
        console.log("overload", JSON.stringify(t.overload("a")), JSON.stringify(t.overload("a", "b")));
        // A method's length is the number of arguments the script gives (of
        // its shortest form); a promise's resolver and rejecter are not.
        console.log("length", t.echoUI.length, t.syncUI.length, t.settleUI.length, t.overload.length,
                    t.recall.length, t.choose.length);
        // Its name is the engine's for any bound function, not the method's.
        console.log("name", t.echoUI.name, t.syncUI.name);
        // Two callbacks: the one answered runs, the other is released.
        return new Promise(resolve => t.choose(2, () => console.log("choose 2 first"), which => {
            console.log("choose", which, "second");
            t.echoUI(0, resolve); // after the module's answer to the released callback
        }));
    })
    .then(() => wexa.exit(0))
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
