// Module calls made while script code runs are handed to the GUI thread
// together; they run in the order made, a waiting call after them, and
// before the run ends on wexa.exit().
// exit: 0
// out: recalled 300 true
// err: I/wtest: note 0
// err: I/wtest: note 1
// err: I/wtest: note last
const t = NativeModules.WexaTestModule;
for (let i = 0; i < 300; ++i)
    t.remember(i);
const got = t.recall();
console.log("recalled", got.length, got.every((v, i) => v === i));
t.note("0");
setTimeout(function () {
    t.note("1");
    t.note("last");
    wexa.exit(0);
}, 0);
