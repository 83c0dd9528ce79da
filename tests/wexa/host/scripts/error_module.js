// Calling a module that is not there is a script error.
// exit: 1
// err: error_module.js:4: TypeError:
NativeModules.NoSuchModule.run();
