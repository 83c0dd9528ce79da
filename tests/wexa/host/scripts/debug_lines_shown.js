// With --debug the modules' debug lines show.
// host: --debug
// exit: 0
// err: I/wtest: note loud
// err: D/wtest: noted
NativeModules.WexaTestModule.note("loud");
NativeModules.WexaTestModule.recall();
wexa.exit(0);
