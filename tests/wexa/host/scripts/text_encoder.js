// TextEncoder: text to UTF-8 in a Uint8Array (a lone surrogate becomes
// U+FFFD), encodeInto() filling a view with whole characters only, and every
// character from U+0000 to U+10FFFF encoded and decoded back unchanged.
// encode() and encodeInto() against the standard's encoder written out
// below: lone surrogates and pairs at every offset around the host's runs,
// into destinations of every size.
// host: --timeout 300
// exit: 0
// out: encoder utf-8 [object TextEncoder]
// out: encode 0 0 61,e2,82,ac,f0,9f,98,80 true 0 8 6e,75,6c,6c 31,32,33
// out: surrogates ef,bf,bd|61,ef,bf,bd,62|ef,bf,bd,f0,90,80,80|f0,90,80,80,ef,bf,bd
// out: encodeInto 1/1 2/4 2/4 4/8 0/0 0/0 abc:2/2 0,0,97,98,0,5
// out: encodeInto refuses TypeError TypeError TypeError
// out: into a module's bytes 68,69,63
// out: every character 1112064 code points, 2160640 units, 4382592 bytes, decoded back unchanged
// out: random texts 500 encoded as the standard encodes them
// out: lone high surrogate then a pair: 37 bytes, ending ef,bf,bd,f0,9f,98,80; into 18/37
// out: cuts 8200 texts encoded, 2050 into every size, as the standard encodes them
// out: random into every size 300 texts as the standard encodes them
const failures = [];
function check(what, got, want) {
    if (got !== want)
        failures.push(what + ": got " + JSON.stringify(got) + ", want " + JSON.stringify(want));
}
function errorName(fn) {
    try {
        fn();
        return "no error";
    } catch (e) {
        return e.name;
    }
}
function hexUnits(text) {
    const out = [];
    for (let i = 0; i < text.length; ++i)
        out.push(text.charCodeAt(i).toString(16));
    return out.join(",");
}
function hexBytes(array) {
    return Array.prototype.map.call(array, function (b) { return b.toString(16); }).join(",");
}

const encoder = new TextEncoder();
console.log("encoder", encoder.encoding, Object.prototype.toString.call(encoder));

const mixed = encoder.encode("a\u20ac\ud83d\ude00");
console.log("encode", encoder.encode().length, encoder.encode("").length, hexBytes(mixed),
            mixed instanceof Uint8Array, mixed.byteOffset, mixed.buffer.byteLength,
            hexBytes(encoder.encode(null)), hexBytes(encoder.encode(123)));

console.log("surrogates", ["\ud800", "a\udc00b", "\ud800\ud800\udc00", "\ud800\udc00\udc00"].map(function (text) {
    return hexBytes(encoder.encode(text));
}).join("|"));

// ---- encodeInto ------------------------------------------------------------------
function into(text, size) {
    const r = encoder.encodeInto(text, new Uint8Array(size));
    return r.read + "/" + r.written;
}
// Into a view at an offset: the bytes around it stay.
const backing = new Uint8Array([0, 0, 0, 0, 0, 5]);
const view = backing.subarray(2, 4);
const r = encoder.encodeInto("abc", view);
console.log("encodeInto", into("a", 1), into("a\u20ac", 4), into("a\u20ac\ud83d\ude00", 7),
            into("a\u20ac\ud83d\ude00", 8), into("\u20ac", 2), into("", 0),
            "abc:" + r.read + "/" + r.written, Array.from(backing).join(","));
console.log("encodeInto refuses", errorName(function () { encoder.encodeInto("a", new Uint16Array(2)); }),
            errorName(function () { encoder.encodeInto("a", new ArrayBuffer(2)); }),
            errorName(function () { encoder.encodeInto("a", [0, 0]); }));

// Into the bytes of a module's answer (made from native bytes).
const answered = new Uint8Array(NativeModules.WexaTestModule.describe(new Uint8Array([100, 101, 102]).buffer).value);
encoder.encodeInto("hic", answered);
console.log("into a module's bytes", hexBytes(answered));

// ---- every character ---------------------------------------------------------------
// The standard's encodeInto, written out as the standard has it: the text
// as scalar values (a lone surrogate is U+FFFD), each encoded by the UTF-8
// encoder and written while its bytes fit; read counts 2 for a character
// past U+FFFF. encode() is the same without a bound.
function referenceInto(text, size) {
    const out = [];
    let read = 0;
    for (let i = 0; i < text.length; ++i) {
        let p = text.charCodeAt(i);
        if (p >= 0xd800 && p <= 0xdbff && i + 1 < text.length) {
            const low = text.charCodeAt(i + 1);
            if (low >= 0xdc00 && low <= 0xdfff) {
                p = 0x10000 + ((p - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }
        if (p >= 0xd800 && p <= 0xdfff)
            p = 0xfffd;
        // The UTF-8 encoder: a lead byte, then count continuation bytes.
        const count = p <= 0x7f ? 0 : p <= 0x7ff ? 1 : p <= 0xffff ? 2 : 3;
        if (size - out.length < count + 1)
            break;
        if (count === 0) {
            out.push(p);
        } else {
            out.push((p >> (6 * count)) + (count === 1 ? 0xc0 : count === 2 ? 0xe0 : 0xf0));
            for (let c = count; c > 0; --c)
                out.push(0x80 | ((p >> (6 * (c - 1))) & 0x3f));
        }
        read += p > 0xffff ? 2 : 1;
    }
    return { read: read, written: out.length, bytes: out };
}
function referenceBytes(text) {
    return referenceInto(text, Infinity).bytes;
}
function sameBytes(what, got, want) {
    if (got.length !== want.length) {
        check(what + " length", got.length, want.length);
        return;
    }
    for (let i = 0; i < want.length; ++i) {
        if (got[i] !== want[i]) {
            check(what + " byte " + i, got[i], want[i]);
            return;
        }
    }
}

const parts = [];
let points = 0;
for (let start = 0; start <= 0x10ffff; start += 0x1000) {
    const chunk = [];
    for (let p = start; p < start + 0x1000; ++p) {
        if (p >= 0xd800 && p <= 0xdfff)
            continue;
        chunk.push(p);
    }
    points += chunk.length;
    parts.push(String.fromCodePoint.apply(null, chunk));
}
const everything = parts.join("");
const encoded = encoder.encode(everything);
sameBytes("every character", encoded, referenceBytes(everything));
const decoded = new TextDecoder("utf-8", { fatal: true }).decode(encoded);
console.log("every character", points, "code points,", everything.length, "units,", encoded.length, "bytes,",
            decoded === everything ? "decoded back unchanged" : "decoded back CHANGED");
// encodeInto the same, into a buffer of the right size
const whole = new Uint8Array(encoded.length);
const counts = encoder.encodeInto(everything, whole);
check("encodeInto every character", counts.read + "/" + counts.written, everything.length + "/" + encoded.length);
sameBytes("encodeInto every character", whole, encoded);

// ---- random texts ---------------------------------------------------------------------
let seed = 7;
function random(n) {
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
}
// The UTF-8 length of the character at i (a pair is one).
function nextLength(text, i) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && /[\udc00-\udfff]/.test(text[i + 1]))
        return 4;
    return referenceBytes(text[i]).length;
}
const unitPalette = [0x41, 0x7f, 0x80, 0x7ff, 0x800, 0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000, 0xfeff, 0xffff];
const randomCount = 500;
for (let n = 0; n < randomCount; ++n) {
    const units = [];
    const length = random(3) === 0 ? random(100) : random(12);
    for (let i = 0; i < length; ++i) {
        const kind = random(4);
        units.push(kind === 0 ? 0x20 + random(0x5f) : kind === 1 ? random(0x10000) : unitPalette[random(unitPalette.length)]);
    }
    const text = String.fromCharCode.apply(null, units);
    const want = referenceBytes(text);
    sameBytes("random " + units.join(","), encoder.encode(text), want);
    // encodeInto a buffer too short by a few bytes: whole characters only
    const size = Math.max(0, want.length - random(5));
    const target = new Uint8Array(size);
    const result = encoder.encodeInto(text, target);
    const prefix = referenceBytes(text.slice(0, result.read));
    check("random into " + units.join(","), result.written, prefix.length);
    check("random into fits " + units.join(","), result.written <= size, true);
    if (result.read < text.length)
        check("random into full " + units.join(","), prefix.length + nextLength(text, result.read) > size, true);
    sameBytes("random into bytes " + units.join(","), target.subarray(0, result.written), prefix);
}
console.log("random texts", randomCount, "encoded as the standard encodes them");

// ---- cuts -----------------------------------------------------------------------------
// encodeInto(text) into a view at offset 2 of a buffer of size + 4 bytes,
// held against the standard's: the counts, the bytes, and no byte written
// outside what it answers.
const Untouched = 0xee;
function checkInto(what, text, size) {
    const want = referenceInto(text, size);
    const backing = new Uint8Array(size + 4).fill(Untouched);
    const got = encoder.encodeInto(text, backing.subarray(2, 2 + size));
    if (got.read !== want.read || got.written !== want.written) {
        check(what + " into " + size, got.read + "/" + got.written, want.read + "/" + want.written);
        return;
    }
    for (let i = 0; i < backing.length; ++i) {
        const byte = i >= 2 && i < 2 + want.written ? want.bytes[i - 2] : Untouched;
        if (backing[i] !== byte) {
            check(what + " into " + size + " byte " + (i - 2), backing[i], byte);
            return;
        }
    }
}
// encode() and encodeInto() into every size from nothing to one byte more
// than the text takes.
function checkEveryCut(what, text, intoEverySize) {
    const want = referenceBytes(text);
    sameBytes(what, encoder.encode(text), want);
    if (!intoEverySize)
        return;
    for (let size = 0; size <= want.length + 1; ++size)
        checkInto(what, text, size);
}

// A lone high surrogate as the 16th unit, a pair right after it: the pair
// stays whole.
const lonePair = "\u00e9".repeat(15) + "\ud800\ud83d\ude00";
const lonePairBytes = encoder.encode(lonePair);
const lonePairInto = encoder.encodeInto(lonePair, new Uint8Array(64));
console.log("lone high surrogate then a pair:", lonePairBytes.length, "bytes, ending",
            hexBytes(lonePairBytes.subarray(30)) + ";", "into", lonePairInto.read + "/" + lonePairInto.written);

// Every run length around the host's runs of 16 units (and its ASCII
// blocks of 8) before a surrogate pattern, after each kind of character.
const fillers = ["a", "\u00e9", "\u20ac", "\ud83d\ude00", "a\u00e9\u20ac"];
const patterns = ["\ud800", "\udc00", "\ud83d\ude00", "\ud800\ud83d\ude00", "\ud83d\ude00\udc00",
                  "\ud800\ud800\udc00", "\udbff\udfff", "\udc00\ud800", "\ud800\ud800", "\ud800a"];
const tails = ["", "a", "\u00e9", "\ud83d\ude00".repeat(9)];
let cutTexts = 0;
let cutIntos = 0;
fillers.forEach(function (filler) {
    for (let run = 0; run <= 40; ++run) {
        // the filler's units, cut to the run length (a pair may be cut)
        const head = filler.repeat(run).slice(0, run);
        patterns.forEach(function (pattern) {
            tails.forEach(function (tail, t) {
                const text = head + pattern + tail;
                const into = t === 1;
                checkEveryCut("cut " + hexUnits(text), text, into);
                ++cutTexts;
                cutIntos += into ? 1 : 0;
            });
        });
    }
});
console.log("cuts", cutTexts, "texts encoded,", cutIntos, "into every size, as the standard encodes them");

// Random texts of every kind of unit, a lone surrogate anywhere, into every size.
const intoCount = 300;
for (let n = 0; n < intoCount; ++n) {
    const units = [];
    const length = random(60);
    for (let i = 0; i < length; ++i) {
        const kind = random(5);
        units.push(kind === 0 ? 0x20 + random(0x5f) : kind === 1 ? random(0x10000)
                   : kind === 2 ? 0xd800 + random(0x800) : unitPalette[random(unitPalette.length)]);
    }
    checkEveryCut("random " + units.join(","), String.fromCharCode.apply(null, units), true);
}
console.log("random into every size", intoCount, "texts as the standard encodes them");

if (failures.length) {
    failures.slice(0, 20).forEach(function (f) { console.log("FAIL " + f); });
    console.log(failures.length + " failures");
    wexa.exit(3);
}
wexa.exit(0);
