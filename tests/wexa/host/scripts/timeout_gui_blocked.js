// The time-out ends the run while a module blocks the GUI thread.
// host: --timeout 1
// exit: 124
// out: blocking
// err: I/wtest: blocking the GUI thread
// err: wexa-host: time-out after 1 s
// err: wexa-host: the run did not stop; exiting
console.log("blocking");
NativeModules.WexaTestModule.blockUI(100);
