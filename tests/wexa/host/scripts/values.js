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
// out: bytes kept hi
// out: QDateTime 86400000
// out: QVariantMap {"a":1} a:int
// out: QVariantMap {"h":2,"x":1} h:int,x:int
// out: QVariantMap {"x":1} x:int
// out: QVariantMap {"code":7} code:int
// out: QVariantMap {"g":2} g:int,n:invalid read 1 time
// out: QVariantMap {"a":1,"c":3} a:int,c:int
// out: QVariantMap {"g":2,"late":1,"s":"x"} g:int,late:int,s:QString
// out: QVariantMap {"a":{"x":1},"b":[{"x":2},{"x":3}]} a:QVariantMap,b:QVariantList
// out: joined 0 QString 3 true
// out: joined 1 QString 6 true
// out: joined 2 QString 28890 true
// out: joined 3 QString 37 true
// out: joined 4 QString 28927 true
// out: joined 5 QString 0 true
// out: joined kept true
// out: shaped [{"a":1},{"a":2,"f":3},{"a":4,"o":{"x":1}},{"a":5,"o":{"y":2}},{"a":6,"o":{"x":3}},{"a":7,"f":8},{"k0":0},{"k1":1},{"k2":2},{"k3":3},{"k4":4},{"k5":5},{"k6":6},{"k7":7},{"k8":8},{"k9":9},{"a":9,"f":10}]
// out: changed [{"a":1,"b":2},{"a":0,"b":1},{"a":3,"b":4,"c":5},{"b":6},{"a":7,"b":8}]
// out: changed within [{"a":1,"c":3,"s":0},{"a":2,"c":4,"s":0},{"a":3,"s":{"g":0}},{"a":6,"c":7,"s":0}]
// out: TypeError WexaTestModule.describe: argument 1 is a function; only the trailing arguments of a callback method may be functions
// out: TypeError WexaTestModule.describe: argument 1: the value is nested more than 100 levels deep (a cycle?)
// out: round 0 {"a":1,"b":"x"} a,b
// out: round 1 {"a":3,"b":2} a,b
// out: round 2 {"a":4,"c":5} a,c
// out: round 3 {"0":6,"a":7} 0,a
// out: round 4 {"a":8,"b":[9]} a,b
// out: round 5 {"b":10} b
// out: round 6 {"a":11,"b":12} a,b
const t = NativeModules.WexaTestModule;

console.log("constants", t.NAME, t.ANSWER, t.RATIO, JSON.stringify(t.FLAGS), t.NESTED.deep.value);

[1, -7, 2147483647, 2147483648, -(2 ** 40), 1.5, 1e300, NaN, "text", true, null, undefined,
 [1, 2.5, "x", undefined], { a: 1, b: { c: [true] }, u: undefined, f: function () {} }].forEach(function (value) {
    const d = t.describe(value);
    console.log(d.type, JSON.stringify(d.value) + (d.items ? " " + d.items.join(",") : ""));
});

const bytes = t.describe(new Uint8Array([104, 105]).buffer);
console.log(bytes.type, bytes.value instanceof ArrayBuffer, String.fromCharCode.apply(null, Array.from(new Uint8Array(bytes.value))));

// The native side keeps the bytes as they were at the call.
const sent = new Uint8Array([104, 105]);
const kept = t.describe(sent.buffer).value;
sent[0] = 120;
console.log("bytes kept", String.fromCharCode.apply(null, Array.from(new Uint8Array(kept))));

const date = t.describe(new Date(86400000));
console.log(date.type, date.value.getTime());

// Objects without a prototype or with Object's give all of their own
// properties; others (class instances, errors) their enumerable ones.
const bare = Object.create(null);
bare.a = 1;
const hiddenPlain = { x: 1 };
Object.defineProperty(hiddenPlain, "h", { value: 2, enumerable: false });
class Point {
    constructor() {
        this.x = 1;
        Object.defineProperty(this, "h", { value: 2, enumerable: false });
    }
}
const error = new Error("not a member"); // its message and stack are not enumerable
error.code = 7;
for (const value of [bare, hiddenPlain, new Point(), error]) {
    const d = t.describe(value);
    console.log(d.type, JSON.stringify(d.value) + " " + d.items.join(","));
}

// A getter is read once; a symbol key has no native form.
let reads = 0;
const got = t.describe({ get g() { ++reads; return 2; }, [Symbol("s")]: 1, n: null });
console.log(got.type, JSON.stringify(got.value) + " " + got.items.join(","), "read", reads, "time");

// A deleted member is gone; one a getter adds while the object is read is
// there; objects of one shape in a row each keep their own values.
const gone = { a: 1, b: 2, c: 3 };
delete gone.b;
const grown = { get g() { this.late = 1; return 2; }, s: "x" };
const shaped = { a: { x: 1 }, b: [{ x: 2, y: null }, { x: 3 }] };
for (const value of [gone, grown, shaped]) {
    const d = t.describe(value);
    console.log(d.type, JSON.stringify(d.value) + " " + d.items.join(","));
}

// Strings joined from parts (and parts of those) reach the native side
// whole; the script's strings stay as they were.
let long = "";
for (let i = 0; i < 5000; ++i)
    long += "ab" + i;
const sub = (long + "\u00fc").slice(3, 40);
const joined = ["x" + "" + "\u{1F600}", "\u00e9" + 1 + true, long, sub, long + sub, "" + ""];
joined.forEach(function (value, i) {
    const d = t.describe(value);
    console.log("joined", i, d.type, d.value.length, d.value === value);
});
console.log("joined kept", long.length === 28890 && long.slice(0, 6) === "ab0ab1" && sub === long.slice(3, 40));

// Objects of one shape in a row: a member that is a function in one of them
// is left out of that one only; objects of other shapes between them (more
// shapes than are kept) keep their own members.
const rows = [{ a: 1, f: function () {} }, { a: 2, f: 3 }, { a: 4, o: { x: 1 } }, { a: 5, o: { y: 2 } },
              { a: 6, o: { x: 3 } }, { a: 7, f: 8 }];
for (let i = 0; i < 10; ++i) {
    const o = {};
    o["k" + i] = i;
    rows.push(o);
}
rows.push({ a: 9, f: 10 });
console.log("shaped", JSON.stringify(t.describe(rows).value));
// A getter that changes the objects after it: each is read as it is then.
const changing = [{ a: 1, b: 2 }, { get a() { changing[2].c = 5; delete changing[3].a; return 0; }, b: 1 },
                  { a: 3, b: 4 }, { a: 5, b: 6 }, { a: 7, b: 8 }];
console.log("changed", JSON.stringify(t.describe(changing).value));
// A getter of a member's value that changes the object holding it: the
// members after it are read as they are then.
const within = [{ a: 1, s: 0, c: 3 }, { a: 2, s: 0, c: 4 }, { a: 3, s: 0, c: 5 }, { a: 6, s: 0, c: 7 }];
within[2].s = { get g() { delete within[2].c; return 0; } };
console.log("changed within", JSON.stringify(t.describe(within).value));

for (const bad of [function () {}, (function () { const o = {}; o.self = o; return o; })()]) {
    try {
        t.describe(bad);
    } catch (e) {
        console.log(e.name, e.message);
    }
}

// Answers of one round are converted together: maps of the same keys
// share one shape, the others keep their own keys.
const round = [{ a: 1, b: "x" }, { b: 2, a: 3 }, { a: 4, c: 5 }, { 0: 6, a: 7 }, { a: 8, b: [9] }, { b: 10 },
               { a: 11, b: 12 }];
let answered = 0;
round.forEach(function (value, i) {
    t.echoJS(value, function (answer) {
        console.log("round", i, JSON.stringify(answer), Object.keys(answer).join(","));
        if (++answered === round.length)
            wexa.exit(0);
    });
});
