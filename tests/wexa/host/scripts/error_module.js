// Calling a module that is not there is a script error; its report names
// the module and the libraries loaded.
// exit: 1
// err: error_module.js:6: TypeError: Cannot call method 'run' of undefined
// err: error_module.js:6: NativeModules.NoSuchModule is not a loaded module; loaded libraries: wexatestmod
NativeModules.NoSuchModule.run();
