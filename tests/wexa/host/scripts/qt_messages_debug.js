// With --debug, Qt's debug lines show as the runtime's.
// host: --debug
// exit: 0
// err: D/qt: a debug line
// err: D/qt: wexa.test: a debug line in a category
const t = NativeModules.WexaTestModule;
t.qtMessage("debug", "", "a debug line");
t.qtMessage("debug", "wexa.test", "a debug line in a category");
t.echoUI(0, () => wexa.exit(0));
