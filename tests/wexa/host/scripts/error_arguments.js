// A wrong number of arguments is a script error, with the calling line.
// exit: 1
// out: TypeError WexaTestModule.echoJS: takes 2 arguments, got 1
// out: TypeError WexaTestModule.overload: takes 1 or 2 arguments, got 0
// out: TypeError WexaTestModule.settleJS: takes 2 arguments, got 3
// err: error_arguments.js:16: TypeError: WexaTestModule.echoUI: takes 2 arguments, got 3
const t = NativeModules.WexaTestModule;
for (const call of [() => t.echoJS(1), () => t.overload(), () => t.settleJS(true, 1, () => {})]) {
    try {
        call();
    } catch (e) {
        console.log(e.name, e.message);
    }
}
// Uncaught:
t.echoUI(1, 2, 3);
