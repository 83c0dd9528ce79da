// Module calls in a loop, timed inside the script; prints the milliseconds.
//   wexa-host --load wexatestmod calls.js MODE COUNT
// MODE "alternate": a call that runs on the GUI thread (remember), then one
// of the same module that runs on the script thread (count), COUNT times;
// "script": the script-thread call alone, COUNT times. A waiting GUI call
// at the end (observing) lets every call run before the clock stops.
const t = NativeModules.WexaTestModule;
const mode = wexa.args[0];
const count = Number(wexa.args[1]);
const list = [1, 2, 3];
let sum = 0;
const start = Date.now();
if (mode === "alternate") {
    for (let i = 0; i < count; ++i) {
        t.remember(i);
        sum += t.count(list);
    }
} else {
    for (let i = 0; i < count; ++i)
        sum += t.count(list);
}
t.observing();
const ms = Date.now() - start;
if (sum !== 3 * count) {
    console.error("wrong answers: " + sum);
    wexa.exit(2);
} else {
    console.log(ms);
    wexa.exit(0);
}
