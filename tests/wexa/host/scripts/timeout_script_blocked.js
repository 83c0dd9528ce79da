// The time-out ends the run while a module blocks the script thread.
// Ten seconds: a loaded machine may take a few to start the run.
// host: --timeout 10
// exit: 124
// out: blocking
// err: I/wtest: blocking the script thread
// err: wexa-host: time-out after 10 s
// err: wexa-host: the run did not stop; exiting
console.log("blocking");
NativeModules.WexaTestModule.blockJS(100);
console.log("not reached");
