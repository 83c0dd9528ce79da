// The modules' debug lines show only with --debug (this run has none).
// exit: 0
// err: I/wtest: note quiet
NativeModules.WexaTestModule.note("quiet");
NativeModules.WexaTestModule.recall();
wexa.exit(0);
