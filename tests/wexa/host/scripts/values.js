// Constants, and values converted to the native side and back.
// exit: 0
// out: constants wexatest 42 0.5 [1,2,3] x
// out: int 1
// out: int -7
// out: int 2147483647
// out: qlonglong 2147483648
// out: qlonglong -1099511627776
// out: double 1.5
// out: double 1e+300
// out: double null
// out: QString "text"
// out: bool true
// out: invalid undefined
// out: invalid undefined
// out: QVariantList [1,2.5,"x",null] int,double,QString,invalid
// out: QVariantMap {"a":1,"b":{"c":[true]}} a:int,b:QVariantMap,u:invalid
// out: QByteArray true hi
// out: QDateTime 86400000
// out: TypeError WexaTestModule.describe: argument 1 is a function; only the trailing arguments of a callback method may be functions
// out: TypeError WexaTestModule.describe: argument 1: the value is nested more than 100 levels deep (a cycle?)
const t = NativeModules.WexaTestModule;

console.log("constants", t.NAME, t.ANSWER, t.RATIO, JSON.stringify(t.FLAGS), t.NESTED.deep.value);

[1, -7, 2147483647, 2147483648, -(2 ** 40), 1.5, 1e300, NaN, "text", true, null, undefined,
 [1, 2.5, "x", undefined], { a: 1, b: { c: [true] }, u: undefined, f: function () {} }].forEach(function (value) {
    const d = t.describe(value);
    console.log(d.type, JSON.stringify(d.value) + (d.items ? " " + d.items.join(",") : ""));
});

const bytes = t.describe(new Uint8Array([104, 105]).buffer);
console.log(bytes.type, bytes.value instanceof ArrayBuffer, String.fromCharCode.apply(null, Array.from(new Uint8Array(bytes.value))));

const date = t.describe(new Date(86400000));
console.log(date.type, date.value.getTime());

for (const bad of [function () {}, (function () { const o = {}; o.self = o; return o; })()]) {
    try {
        t.describe(bad);
    } catch (e) {
        console.log(e.name, e.message);
    }
}
wexa.exit(0);
