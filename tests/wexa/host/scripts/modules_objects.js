// The modules' objects however the script first comes to them: listed in
// the runtime's order before any is read, the same object on every read,
// what a script writes kept, an emitter made on a module read for the first
// time, and a module's constants and methods whole when it is read last.
// exit: 0
// out: in: true true true
// out: keys: Networking,WebSocketModule,WexaTestModule,WexaTestBoxManager,WexaTestEditManager
// out: same: true true
// out: written: 5 true
// out: keys again: Networking,WebSocketModule,WexaTestModule,WexaTestBoxManager,WexaTestEditManager
// out: emitter: function
// out: module: 42 function 1 true
// out: copy: true 5
const names = ["WexaTestModule", "WexaTestBoxManager", "WexaTestEditManager"];
console.log("in:", ...names.map(n => n in NativeModules));
console.log("keys:", Object.keys(NativeModules).join(","));
const box = NativeModules.WexaTestBoxManager;
console.log("same:", box === NativeModules.WexaTestBoxManager, typeof box.__wexaModule === "number");
NativeModules.WexaTestEditManager = 5;
console.log("written:", NativeModules.WexaTestEditManager, NativeModules.hasOwnProperty("WexaTestEditManager"));
console.log("keys again:", Object.keys(NativeModules).join(","));
const emitter = new NativeEventEmitter(NativeModules.WexaTestModule);
console.log("emitter:", typeof emitter.addListener);
const t = NativeModules.WexaTestModule;
console.log("module:", t.ANSWER, typeof t.echoUI, t.overload.length, t === NativeModules.WexaTestModule);
const copy = Object.assign({}, NativeModules);
console.log("copy:", copy.WexaTestModule === t, copy.WexaTestEditManager);
wexa.exit(0);
