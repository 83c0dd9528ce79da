// A seeded fuzzer of the values between a script and the modules. Values of
// every kind a script hands a module, with hostile keys ("__proto__",
// indexes and texts that are almost indexes, the names of Object.prototype's
// members), typed arrays and DataViews over any part of their buffers,
// objects without a prototype, class instances and proxies, go to the test
// module and come back by every way back: a sync answer, the answers of one
// round, device events (whole bodies and rows). What comes back must be what
// was sent as JSON.parse would make it: every key an own data property of
// an object on Object.prototype, a typed array or DataView the bytes it
// views in an ArrayBuffer, null and undefined undefined.
//
//   wexa-host --load libwexatestmod.so values.js SEED COUNT
// Prints "same COUNT" and ends with 0, or prints the first value that came
// back otherwise and ends with 1.
const t = NativeModules.WexaTestModule;
const count = Number(wexa.args[1]);
let state = (Number(wexa.args[0]) >>> 0) || 1;

function below(n) {
    // xorshift32
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state % n;
}
function pick(list) {
    return list[below(list.length)];
}

const keys = ["__proto__", "0", "1", "7", "4294967294", "4294967295", "-0", "01", "1.5", "constructor", "toString",
              "valueOf", "hasOwnProperty", "__defineGetter__", "length", "byteLength", "", "a", "b", "\u00e9",
              "\u{1F600}"];
const numbers = [0, -0, 1, -1, 2147483647, 2147483648, -2147483649, 0.5, 1e300, -1e-300, NaN, Infinity, -Infinity,
                 2 ** 53, -(2 ** 63)];
const texts = ["", "text", "\u0000", "\u00e9", "\u{1F600}", "__proto__", "x".repeat(300)];
const views = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
               Float32Array, Float64Array];

class Thing {}

// An own data property, as JSON.parse makes one, whatever the key.
function member(object, key, value) {
    Object.defineProperty(object, key, { value: value, writable: true, enumerable: true, configurable: true });
}

function bytes(n) {
    const b = new Uint8Array(n);
    for (let i = 0; i < n; ++i)
        b[i] = below(256);
    return b;
}

function object(depth) {
    const o = pick([{}, Object.create(null), new Thing()]);
    const n = below(6);
    for (let i = 0; i < n; ++i)
        member(o, pick(keys), value(depth - 1));
    return below(5) === 0 ? new Proxy(o, {}) : o;
}

function value(depth) {
    switch (below(depth > 0 ? 12 : 8)) {
    case 0:
        return pick([null, undefined, true, false]);
    case 1:
        return pick(numbers);
    case 2:
        return below(1000) - 500;
    case 3:
        return pick(texts);
    case 4:
        return bytes(below(9)).buffer;
    case 5: {
        // A typed array over a part of its buffer.
        const View = pick(views);
        const size = View.BYTES_PER_ELEMENT;
        const offset = below(4);
        return new View(bytes(size * 8).buffer, offset * size, below(8 - offset + 1));
    }
    case 6: {
        const offset = below(9);
        return new DataView(bytes(8).buffer, offset, below(9 - offset));
    }
    case 7:
        return pick(texts) + below(10);
    case 8:
    case 9:
        return object(depth);
    default: {
        const list = [];
        for (let n = below(5); n > 0; --n)
            list.push(value(depth - 1));
        return list;
    }
    }
}

function hex(u8) {
    return Array.from(u8, b => (b < 16 ? "0" : "") + b.toString(16)).join("");
}

// What a value sent should come back as, as a text.
function expected(v) {
    if (v === null || v === undefined)
        return "u";
    if (typeof v === "number")
        return "n" + (Object.is(v, -0) ? "0" : String(v));
    if (typeof v !== "object")
        return JSON.stringify(v);
    if (v instanceof ArrayBuffer)
        return "b" + hex(new Uint8Array(v));
    if (ArrayBuffer.isView(v))
        return "b" + hex(new Uint8Array(v.buffer, v.byteOffset, v.byteLength));
    if (Array.isArray(v))
        return "[" + v.map(expected).join(",") + "]";
    return "{" + Object.keys(v).sort().map(k => JSON.stringify(k) + ":" + expected(v[k])).join(",") + "}";
}

// A value come back as a text of the same form; "!" marks an object that is
// not on Object.prototype and a member that is no plain data property.
function received(v) {
    if (v === undefined)
        return "u";
    if (typeof v === "number")
        return "n" + String(v);
    if (typeof v !== "object" || v === null)
        return JSON.stringify(v);
    if (v instanceof ArrayBuffer)
        return "b" + hex(new Uint8Array(v));
    if (Array.isArray(v))
        return "[" + v.map(received).join(",") + "]";
    const plain = Object.getPrototypeOf(v) === Object.prototype ? "" : "!";
    return plain + "{" + Object.keys(v).sort().map(function (k) {
        const d = Object.getOwnPropertyDescriptor(v, k);
        const own = "value" in d && d.writable && d.enumerable && d.configurable ? "" : "!";
        return own + JSON.stringify(k) + ":" + received(d.value);
    }).join(",") + "}";
}

function check(way, index, want, got) {
    const text = received(got);
    if (text === want)
        return;
    console.log("differs", way, index);
    console.log("sent    " + want);
    console.log("back    " + text);
    wexa.exit(1);
}

const sent = [];
for (let i = 0; i < count; ++i)
    sent.push(value(3));
const wanted = sent.map(expected);

// A sync answer each.
sent.forEach((v, i) => check("sync", i, wanted[i], t.describe(v).value));

// The answers of one round, converted together.
function round() {
    return new Promise(resolve => {
        let answered = 0;
        sent.forEach(function (v, i) {
            t.echoJS(v, function (back) {
                check("round", i, wanted[i], back);
                if (++answered === count)
                    resolve();
            });
        });
    });
}

// Device events: each value a body; then rows of keys in ascending order.
function events() {
    return new Promise(resolve => {
        const bodies = [];
        let seen = 0;
        const listener = DeviceEventEmitter.addListener("fuzz_events", function (body) {
            check("event", seen, bodies[seen], body);
            if (++seen === bodies.length) {
                listener.remove();
                resolve();
            }
        });
        sent.forEach(function (v, i) {
            bodies.push(wanted[i]);
            t.emitDevice("fuzz_events", v);
            if (i % 10 !== 0)
                return;
            const names = Array.from(new Set([pick(keys), pick(keys), pick(keys)])).sort();
            const rows = [];
            for (let n = 1 + below(3); n > 0; --n) {
                const row = names.map(() => value(1));
                const body = {};
                names.forEach((name, k) => member(body, name, row[k]));
                bodies.push(expected(body));
                rows.push(row);
            }
            t.emitDeviceRows("fuzz_events", names, rows);
        });
    });
}

round()
    .then(events)
    .then(() => {
        console.log("same", count);
        wexa.exit(0);
    })
    .catch(e => { console.error("failed:", e); wexa.exit(3); });
