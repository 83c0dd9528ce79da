// A function goes only in the callback places of a callback method, the
// trailing parameters its declaration names as callbacks: elsewhere it is
// refused before the module is called, and no callback of that call runs.
// exit: 0
// out: TypeError WexaTestModule.echoUI: argument 1 is a function; only its last argument (its callbacks) may be functions
// out: TypeError WexaTestModule.echoJS: argument 1 is a function; only its last argument (its callbacks) may be functions
// out: TypeError WexaTestModule.remember: argument 1 is a function; the method takes no callback
// out: TypeError WexaTestModule.choose: argument 1 is a function; only its last 2 arguments (its callbacks) may be functions
// out: remembered 0
// out: chose 1
// out: echo 1 gui
const t = NativeModules.WexaTestModule;
const called = what => () => console.log("refused call answered", what);
for (const call of [() => t.echoUI(called("echoUI a"), called("echoUI b")),
                    () => t.echoJS(called("echoJS a"), called("echoJS b")),
                    () => t.remember(called("remember")),
                    () => t.choose(called("choose a"), called("choose b"), called("choose c"))]) {
    try {
        call();
        console.log("accepted");
    } catch (e) {
        console.log(e.name, e.message);
    }
}
console.log("remembered", t.recall().length);
// The callback places themselves take functions as before, all of them.
t.choose(1, which => {
    console.log("chose", which);
    t.echoUI(1, (value, thread) => {
        console.log("echo", value, thread);
        // A refused call's functions would have been answered by now.
        setTimeout(() => wexa.exit(0), 50);
    });
}, called("choose second"));
