// A module that is not loaded reads undefined: scripts may test for one.
// exit: 0
// out: missing: true true false undefined
// out: loaded: true true false
// out: {"ANSWER":42}
const m = NativeModules.Optional;
console.log("missing:", m === undefined, !NativeModules.Optional, "Optional" in NativeModules,
            typeof NativeModules.Optional);
const keys = Object.keys(NativeModules);
console.log("loaded:", NativeModules.hasOwnProperty("WexaTestModule"), keys.includes("WexaTestModule"),
            keys.includes("Optional"));
console.log(JSON.stringify({ ANSWER: NativeModules.WexaTestModule.ANSWER }));
wexa.exit(0);
