// A module that is not loaded, kept in a variable and called later: the
// report of the error names it and the libraries loaded.
// exit: 1
// err: error_module_held.js:11: TypeError: Cannot call method 'describe' of undefined
// err: error_module_held.js:9: NativeModules.WexaTestModul is not a loaded module; loaded libraries: wexatestmod
// err: error_module_held.js:10: NativeModules.Optional is not a loaded module; loaded libraries: wexatestmod
const t = NativeModules.WexaTestModule;
t.note("loaded modules are not named");
const misspelt = NativeModules.WexaTestModul;
const optional = NativeModules.Optional || t;
misspelt.describe(1);
