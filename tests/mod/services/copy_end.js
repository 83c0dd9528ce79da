// Copies a folder over an earlier copy of it COUNT times, the calls made at
// once: the copies hold the GUI thread, one after the other, while the run
// is ended from outside (a signal, then a second one). Prints "copying"
// once the calls are made.
//
//   wexa-host --load vomod copy_end.js FROM TO COUNT
const fm = NativeModules.RNFileManager;
for (let i = 0; i < Number(wexa.args[2]); ++i)
    fm.copy(wexa.args[0], wexa.args[1], true, true);
console.log("copying");
