// Every key of a native map reaches the script as an own data property,
// whatever its name, as JSON.parse makes them: "__proto__" never sets the
// prototype, "0" is an index, "constructor" and "toString" hide the members
// of Object.prototype. So on every way a map reaches a script: sync
// answers, callbacks (maps of one key list made in one shape), promises,
// device events (map bodies and rows, in a shape and not), module and app
// events, application props and view events. The props a script gives a
// view may have such keys too.
// exit: 0
// out: sync js 0,__proto__,a,constructor,toString {"x":1} t 3 plain
// out: sync ui __proto__,b 5 plain
// out: callback 0 0,__proto__,a,constructor,toString {"x":1} t 3 plain
// out: callback 1 __proto__,b 5 plain
// out: callback 2 __proto__,b 5 plain
// out: promise __proto__,b 5 plain
// out: device 0,__proto__,a,constructor,toString {"x":1} t 3 plain
// out: device __proto__,b 5 plain
// out: device __proto__,b 5 plain
// out: device __proto__,b {"x":1} plain
// out: device 0,__proto__ 2 plain
// out: module 0,__proto__,a,constructor,toString {"x":1} t 3 plain
// out: app __proto__,b 5 plain
// out: props 0,__proto__,a,constructor,toString {"x":1} t 3 plain
// out: view keys
// out: input 0,__proto__,a,constructor,target,toString {"x":1} t 3 plain
// out: poke __proto__,b 5 plain
// out: done
const t = NativeModules.WexaTestModule;
// Maps as a module gives them; a script makes such objects with JSON.parse.
const value = JSON.parse('{"toString": "t", "__proto__": {"x": 1}, "a": 1, "constructor": 3, "0": 2}');
const number = JSON.parse('{"__proto__": 5, "b": 2}');

// The own keys ("?" after one that is no plain data property), what
// __proto__ reads (and toString and constructor when they are members), and
// whether the prototype is still Object.prototype.
function show(what, o) {
    const keys = Object.keys(o).map(function (k) {
        const d = Object.getOwnPropertyDescriptor(o, k);
        return "value" in d && d.writable && d.enumerable && d.configurable ? k : k + "?";
    });
    const own = Object.prototype.hasOwnProperty.call(o, "toString") ? [o.toString, o.constructor] : [];
    console.log(what, keys.join(","), JSON.stringify(o.__proto__), ...own,
                Object.getPrototypeOf(o) === Object.prototype ? "plain" : "prototype changed");
}
function barrier() {
    return new Promise(resolve => t.echoUI(0, () => resolve()));
}

let edit = 0;
AppRegistry.registerComponent("KeysApp", function (rootTag, props) {
    show("props", props);
    edit = UIManager.allocateTag();
    // Props a script made with JSON.parse, "__proto__" among them.
    UIManager.createView(edit, "WexaTestEdit", rootTag, Object.assign(JSON.parse('{"__proto__": 5, "placeholderText": "keys"}'), {
        onKeyPress: e => show("input", e),
        onPoke: e => show("poke", e.value),
    }));
    UIManager.setChildren(rootTag, [edit]);
});
DeviceEventEmitter.addListener("keys_events", body => show("device", body));
DeviceEventEmitter.addListener("keys_app", body => show("app", body));
new NativeEventEmitter(t).addListener("keys", body => show("module", body));

show("sync js", t.syncJS(value).value);
show("sync ui", t.syncUI(number).value);
new Promise(resolve => {
    let answered = 0;
    [value, number, number].forEach(function (v, i) {
        t.echoJS(v, function (answer) {
            show("callback " + i, answer);
            if (++answered === 3)
                resolve();
        });
    });
})
    .then(() => t.settleJS(true, number))
    .then(v => {
        show("promise", v);
        t.emitDevice("keys_events", value);
        t.emitDevice("keys_events", number);
        t.emitDevice("keys_events", number);
        t.emitDeviceRows("keys_events", ["__proto__", "b"], [[{ x: 1 }, 2]]);
        t.emitDeviceRows("keys_events", ["0", "__proto__"], [[1, 2]]);
        t.emitEvent("keys", value);
        t.emitApp("keys_app", number);
        return barrier();
    })
    .then(() => new Promise(resolve => t.openRoot("KeysApp", value, resolve)))
    .then(() => {
        console.log("view", t.viewInfo(edit).placeholderText);
        t.sendInput(edit, "keyPress", value);
        t.poke(edit, number);
        return barrier();
    })
    .then(() => {
        console.log("done");
        wexa.exit(0);
    })
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
