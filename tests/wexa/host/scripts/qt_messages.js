// Qt's messages, of Qt and of a library, are the runtime's log lines, tagged
// "qt", the category before a text not in the default one. Debug lines show
// only with --debug.
// exit: 0
// err: W/qt: a plain warning
// err: W/qt: wexa.test: a warning in a category
// err: I/qt: some information
// err: E/qt: wexa.test: a critical message
// err: W/qt: QObject::connect: No such signal WexaTestModule::noSuchSignal()
const t = NativeModules.WexaTestModule;
t.qtMessage("warning", "", "a plain warning");
t.qtMessage("warning", "wexa.test", "a warning in a category");
t.qtMessage("debug", "", "a debug line");
t.qtMessage("info", "", "some information");
t.qtMessage("critical", "wexa.test", "a critical message");
t.qtMessage("connect", "", "");
t.echoUI(0, () => wexa.exit(0));
