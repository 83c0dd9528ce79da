// The time-out ends the run while a module blocks the GUI thread.
// Ten seconds: a loaded machine may take a few to start the run.
// host: --timeout 10
// exit: 124
// out: blocking
// err: I/wtest: blocking the GUI thread
// err: wexa-host: time-out after 10 s
// err: wexa-host: the run did not stop; exiting
console.log("blocking");
NativeModules.WexaTestModule.blockUI(100);
