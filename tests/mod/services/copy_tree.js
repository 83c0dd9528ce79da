// A recursive copy, as a script makes one, then the end of the run.
//
//   wexa-host --load vomod copy_tree.js FROM TO
const fm = NativeModules.RNFileManager;
fm.copy(wexa.args[0], wexa.args[1], true, true);
// Answered after the copy: the calls run in order.
fm.exists(wexa.args[1], () => wexa.exit(0));
