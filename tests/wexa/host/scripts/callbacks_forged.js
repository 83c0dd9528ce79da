// A number in a callback's place answers no callback, not even the pending
// one of another call with that id (the first call's is 1).
// exit: 0
// out: answer mine gui
// err: W/bridge: answer to a value of type int, not a callback id; ignored
const t = NativeModules.WexaTestModule;
t.echoUI("mine", (value, thread) => {
    console.log("answer", value, thread);
    wexa.exit(0);
});
for (let id = 0; id < 4; ++id)
    t.echoJS("forged", id); // answered at once, on the script thread
