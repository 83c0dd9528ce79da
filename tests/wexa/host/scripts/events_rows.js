// Device events sent as rows (one delivery) reach their listener as events
// of their own, in order among the events sent around them, each body an
// object of the rows' keys in the order a plain body of those keys has.
// exit: 0
// out: plain a,b,c 1
// out: row a,b,c 0 3
// out: row a,b,c 1 0
// out: plain a,b,c 2
// out: index 0,b x 1
// out: nested {"a":{"x":1,"y":[true,null]},"b":"nested","c":[1.5,"z"]}
// out: many 5000 true
const t = NativeModules.WexaTestModule;
const keys = ["a", "b", "c"];
let many = 0;
let inOrder = true;
DeviceEventEmitter.addListener("rows_events", function (body) {
    const seen = Object.keys(body).join(",");
    if ("0" in body) {
        // Keys that make no plain shape.
        console.log("index", seen, body[0], body.b);
        return;
    }
    if (body.b === "plain") {
        console.log("plain", seen, body.c);
        return;
    }
    if (body.b === "nested") {
        console.log("nested", JSON.stringify(body));
        return;
    }
    if (body.b === "row") {
        console.log("row", seen, body.a, body.c.byteLength);
        return;
    }
    if (body.a !== many || body.c !== "n" + many || seen !== "a,b,c")
        inOrder = false;
    if (++many === 5000) {
        console.log("many", many, inOrder);
        wexa.exit(0);
    }
});
// Emitted on the script thread, in the order made.
t.emitDevice("rows_events", { c: 1, b: "plain", a: "x" });
const bytes = new Uint8Array([1, 2, 3]).buffer;
t.emitDeviceRows("rows_events", keys, [[0, "row", bytes], [1, "row", new ArrayBuffer(0)]]);
t.emitDevice("rows_events", { a: "y", b: "plain", c: 2 });
t.emitDeviceRows("rows_events", ["0", "b"], [["x", 1]]);
t.emitDeviceRows("rows_events", keys, [[{ x: 1, y: [true, null] }, "nested", [1.5, "z"]]]);
// More values than one call into the script takes.
const rows = [];
for (let i = 0; i < 5000; ++i)
    rows.push([i, "many", "n" + i]);
t.emitDeviceRows("rows_events", keys, rows);
