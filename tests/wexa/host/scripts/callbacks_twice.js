// A callback answered twice by its module runs once; the second answer is
// logged and dropped. So is an answer to the released callback of a call.
// exit: 0
// out: answer first 1
// out: chose 1
// out: done
// err: callback
// err: already answered; ignored
const t = NativeModules.WexaTestModule;
t.answerTwice("first", (value, n) => console.log("answer", value, n));
t.choose(1, which => console.log("chose", which), () => console.log("released callback ran"));
// Answered after everything the module sent before.
t.echoUI(0, () => {
    console.log("done");
    wexa.exit(0);
});
