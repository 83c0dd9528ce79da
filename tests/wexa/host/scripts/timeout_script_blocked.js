// The time-out ends the run while a module blocks the script thread.
// host: --timeout 1
// exit: 124
// out: blocking
// err: I/wtest: blocking the script thread
// err: wexa-host: time-out after 1 s
// err: wexa-host: the run did not stop; exiting
console.log("blocking");
NativeModules.WexaTestModule.blockJS(100);
console.log("not reached");
