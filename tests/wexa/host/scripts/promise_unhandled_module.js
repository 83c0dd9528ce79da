// A module's promise that rejects with no handler ends the run as an
// uncaught error: the module's text, the script's file for a place.
// host: --timeout 20
// exit: 1
// out: called
// err: promise_unhandled_module.js: unhandled promise rejection: Error: nobody listens
const t = NativeModules.WexaTestModule;
t.settleUI(false, "nobody listens");
console.log("called");
