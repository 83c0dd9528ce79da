// An error in a callback is uncaught too; nothing runs after it.
// exit: 1
// out: answered
// err: error_callback.js:9: TypeError:
const t = NativeModules.WexaTestModule;
t.echoUI(1, function () {
    console.log("answered");
    setTimeout(() => console.log("timer after the error"), 0);
    null.property = 1;
});
