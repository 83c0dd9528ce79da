// TextDecoder: UTF-8 as the Encoding standard decodes it. A table of
// malformed sequences (each maximal part one U+FFFD), random bytes against
// the standard's decoder written out below, in one piece and streamed in
// random parts, the byte order mark, fatal, views and their offsets.
// host: --timeout 120
// exit: 0
// out: attributes utf-8 false false utf-8 true true [object TextDecoder]
// out: labels 6 accepted, 10 refused with RangeError
// out: options TypeError TypeError TypeError
// out: table 52 cases
// out: random 2000 inputs, whole and streamed, fatal or not
// out: bom a|\ufeffa|\ufeff|a\ufeff|a|b|a\ufeff|\ufeffb
// out: stream E2 82 AC in 3 parts: €; flushed: \ufffd; fatal flushed: TypeError
// out: fatal TypeError then ok; stream TypeError then ok
// out: views é é hi é 8 é é 0 0
// out: inputs TypeError TypeError TypeError TypeError TypeError
// out: module bytes é
const failures = [];
function check(what, got, want) {
    if (got !== want)
        failures.push(what + ": got " + JSON.stringify(got) + ", want " + JSON.stringify(want));
}
// The same for texts, shown as their UTF-16 units when they differ.
function checkText(what, got, want) {
    if (got !== want)
        check(what, hex(got), hex(want));
}
function errorName(fn) {
    try {
        fn();
        return "no error";
    } catch (e) {
        return e.name;
    }
}
function hex(text) {
    const out = [];
    for (let i = 0; i < text.length; ++i)
        out.push(text.charCodeAt(i).toString(16).toUpperCase());
    return out.join(" ");
}
function bytes(list) {
    return new Uint8Array(list);
}

// ---- attributes and labels -------------------------------------------------
const plain = new TextDecoder();
const strict = new TextDecoder("utf-8", { fatal: true, ignoreBOM: 1 });
console.log("attributes", plain.encoding, plain.fatal, plain.ignoreBOM, strict.encoding, strict.fatal,
            strict.ignoreBOM, Object.prototype.toString.call(plain));

const accepted = ["utf-8", "UTF-8", " utf8\n", "\t\f\rUnicode-1-1-UTF-8 ", "unicode11utf8", "X-Unicode20UTF8"];
accepted.forEach(function (label) {
    check("label " + JSON.stringify(label), new TextDecoder(label).encoding, "utf-8");
});
const refused = ["utf-16le", "latin1", "windows-1252", "utf-8x", "", "\u00a0utf-8", "utf-8\u000b", "utf\u20138", "ascii", "unicode-1-1-utf8"];
refused.forEach(function (label) {
    check("label " + JSON.stringify(label), errorName(function () { return new TextDecoder(label); }), "RangeError");
});
check("label undefined", new TextDecoder(undefined).encoding, "utf-8");
console.log("labels", accepted.length, "accepted,", refused.length, "refused with RangeError");

console.log("options", errorName(function () { return new TextDecoder("utf-8", 5); }),
            errorName(function () { return plain.decode(bytes([]), "stream"); }),
            errorName(function () { return TextDecoder.prototype.decode.call({}, bytes([])); }));

// ---- the table ---------------------------------------------------------------
// Each malformed sequence's maximal part (its lead and the continuation
// bytes valid after it) is one U+FFFD; the byte that breaks it starts anew.
const table = [
    [[], ""],
    [[0x68, 0x69], "68 69"],
    [[0x00], "0"],
    [[0x7f], "7F"],
    [[0xc2, 0x80], "80"],
    [[0xc3, 0xa9], "E9"],
    [[0xdf, 0xbf], "7FF"],
    [[0xe0, 0xa0, 0x80], "800"],
    [[0xe2, 0x82, 0xac], "20AC"],
    [[0xed, 0x9f, 0xbf], "D7FF"],
    [[0xee, 0x80, 0x80], "E000"],
    [[0xef, 0xbf, 0xbd], "FFFD"],
    [[0xef, 0xbf, 0xbf], "FFFF"],
    [[0xf0, 0x90, 0x80, 0x80], "D800 DC00"],
    [[0xf0, 0x9f, 0x98, 0x80], "D83D DE00"],
    [[0xf4, 0x8f, 0xbf, 0xbf], "DBFF DFFF"],
    // lone continuation bytes
    [[0x80], "FFFD"],
    [[0xbf], "FFFD"],
    [[0x80, 0x80, 0xbf], "FFFD FFFD FFFD"],
    [[0x61, 0x80, 0x62], "61 FFFD 62"],
    // overlong forms
    [[0xc0, 0x80], "FFFD FFFD"],
    [[0xc0, 0xaf], "FFFD FFFD"],
    [[0xc1, 0xbf], "FFFD FFFD"],
    [[0xe0, 0x80, 0xaf], "FFFD FFFD FFFD"],
    [[0xe0, 0x9f, 0xbf], "FFFD FFFD FFFD"],
    [[0xf0, 0x80, 0x80, 0xaf], "FFFD FFFD FFFD FFFD"],
    [[0xf0, 0x8f, 0xbf, 0xbf], "FFFD FFFD FFFD FFFD"],
    // surrogates encoded in UTF-8 (CESU-8's pair too)
    [[0xed, 0xa0, 0x80], "FFFD FFFD FFFD"],
    [[0xed, 0xbf, 0xbf], "FFFD FFFD FFFD"],
    [[0xed, 0xa0, 0xbd, 0xed, 0xb8, 0x80], "FFFD FFFD FFFD FFFD FFFD FFFD"],
    // past U+10FFFF, bytes never used
    [[0xf4, 0x90, 0x80, 0x80], "FFFD FFFD FFFD FFFD"],
    [[0xf5, 0x80, 0x80, 0x80], "FFFD FFFD FFFD FFFD"],
    [[0xf8, 0x88, 0x80, 0x80, 0x80], "FFFD FFFD FFFD FFFD FFFD"],
    [[0xfe], "FFFD"],
    [[0xff, 0x61], "FFFD 61"],
    // truncated sequences: the valid start is one U+FFFD
    [[0xc3], "FFFD"],
    [[0xe2, 0x82], "FFFD"],
    [[0xf0, 0x9f, 0x98], "FFFD"],
    [[0xe2], "FFFD"],
    [[0xe2, 0x82, 0x61], "FFFD 61"],
    [[0xe2, 0x61], "FFFD 61"],
    [[0xf0, 0x9f, 0x98, 0x61], "FFFD 61"],
    [[0xf0, 0x9f, 0x61], "FFFD 61"],
    [[0xe0, 0xa0], "FFFD"],
    [[0xe0, 0x80], "FFFD FFFD"],
    [[0xc3, 0xc3, 0xa9], "FFFD E9"],
    [[0xf0, 0x9f, 0x98, 0xf0, 0x9f, 0x98, 0x80], "FFFD D83D DE00"],
    // the standard's and Unicode's examples of maximal parts
    [[0x61, 0xf1, 0x80, 0x80, 0xe1, 0x80, 0xc2, 0x62, 0x80, 0x63, 0x80, 0xbf, 0x64],
     "61 FFFD FFFD FFFD 62 FFFD 63 FFFD FFFD 64"],
    [[0xf1, 0x80, 0x80], "FFFD"],
    [[0xe1, 0x80, 0xe1, 0x80, 0x80], "FFFD 1000"],
    // a byte order mark alone is dropped
    [[0xef, 0xbb, 0xbf], ""],
    [[0xef, 0xbb], "FFFD"],
];
table.forEach(function (entry) {
    check("table " + entry[0].map(function (b) { return b.toString(16); }).join(" "), hex(plain.decode(bytes(entry[0]))),
          entry[1]);
});
console.log("table", table.length, "cases");

// ---- random bytes against the standard's decoder -------------------------------
// The UTF-8 decoder of the Encoding standard, byte by byte, as it is written
// there; null at the first error when fatal.
function reference(list, fatal, ignoreBOM) {
    let codePoint = 0, bytesSeen = 0, bytesNeeded = 0, lower = 0x80, upper = 0xbf;
    const points = [];
    let i = 0;
    for (;;) {
        if (i === list.length) {
            if (bytesNeeded !== 0) {
                if (fatal)
                    return null;
                points.push(0xfffd);
            }
            break;
        }
        const b = list[i++];
        if (bytesNeeded === 0) {
            if (b <= 0x7f) {
                points.push(b);
            } else if (b >= 0xc2 && b <= 0xdf) {
                bytesNeeded = 1;
                codePoint = b & 0x1f;
            } else if (b >= 0xe0 && b <= 0xef) {
                if (b === 0xe0)
                    lower = 0xa0;
                if (b === 0xed)
                    upper = 0x9f;
                bytesNeeded = 2;
                codePoint = b & 0xf;
            } else if (b >= 0xf0 && b <= 0xf4) {
                if (b === 0xf0)
                    lower = 0x90;
                if (b === 0xf4)
                    upper = 0x8f;
                bytesNeeded = 3;
                codePoint = b & 0x7;
            } else {
                if (fatal)
                    return null;
                points.push(0xfffd);
            }
            continue;
        }
        if (b < lower || b > upper) {
            codePoint = bytesNeeded = bytesSeen = 0;
            lower = 0x80;
            upper = 0xbf;
            --i; // the byte is read again
            if (fatal)
                return null;
            points.push(0xfffd);
            continue;
        }
        lower = 0x80;
        upper = 0xbf;
        codePoint = (codePoint << 6) | (b & 0x3f);
        if (++bytesSeen !== bytesNeeded)
            continue;
        points.push(codePoint);
        codePoint = bytesNeeded = bytesSeen = 0;
    }
    if (!ignoreBOM && points[0] === 0xfeff)
        points.shift();
    return points.map(function (p) { return String.fromCodePoint(p); }).join("");
}

// The table's sequences again after and before a long ASCII run (the fast
// path): a mark there is a character.
table.forEach(function (entry) {
    const around = [];
    for (let i = 0; i < 17; ++i)
        around.push(0x2e);
    Array.prototype.push.apply(around, entry[0]);
    for (let i = 0; i < 23; ++i)
        around.push(0x2e);
    checkText("table within ASCII " + entry[1], plain.decode(bytes(around)), reference(around, false, false));
});

let seed = 20261216;
function random(n) {
    // xorshift32
    seed ^= seed << 13;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    return (seed >>> 0) % n;
}
// Mostly the bytes where the decoder decides something, some ASCII.
const palette = [0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbb, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0,
                 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xf8, 0xfe, 0xff];
const randomCount = 2000;
for (let n = 0; n < randomCount; ++n) {
    const length = random(4) === 0 ? random(200) : random(24);
    const list = [];
    for (let i = 0; i < length; ++i) {
        const kind = random(10);
        list.push(kind < 3 ? 0x20 + random(0x5f) : kind < 4 ? random(256) : palette[random(palette.length)]);
    }
    // A byte order mark now and then, at the start.
    if (random(8) === 0)
        list.unshift(0xef, 0xbb, 0xbf);
    const input = bytes(list);
    const ignoreBOM = random(2) === 0;
    const what = "random " + list.join(",") + (ignoreBOM ? " ignoreBOM" : "");
    const want = reference(list, false, ignoreBOM);
    const loose = new TextDecoder("utf-8", { ignoreBOM: ignoreBOM });
    checkText(what, loose.decode(input), want);
    // Streamed in random parts, each a view into the one buffer.
    let streamed = "";
    let at = 0;
    while (at < list.length) {
        const part = 1 + random(5);
        streamed += loose.decode(input.subarray(at, Math.min(list.length, at + part)), { stream: true });
        at += part;
    }
    streamed += loose.decode();
    checkText(what + " streamed", streamed, want);
    const wantFatal = reference(list, true, ignoreBOM);
    const fatal = new TextDecoder("utf-8", { fatal: true, ignoreBOM: ignoreBOM });
    let got;
    try {
        got = fatal.decode(input);
    } catch (e) {
        got = e instanceof TypeError ? null : String(e);
    }
    if (got !== wantFatal)
        check(what + " fatal", got === null ? null : hex(got), wantFatal === null ? null : hex(wantFatal));
}
console.log("random", randomCount, "inputs, whole and streamed, fatal or not");

// ---- the byte order mark ---------------------------------------------------------
const bom = [0xef, 0xbb, 0xbf];
const keepBom = new TextDecoder("utf-8", { ignoreBOM: true });
const again = new TextDecoder();
const split = new TextDecoder();
const late = new TextDecoder();
console.log("bom", [
    plain.decode(bytes(bom.concat([0x61]))),
    keepBom.decode(bytes(bom.concat([0x61]))),
    plain.decode(bytes(bom.concat(bom))),
    plain.decode(bytes([0x61].concat(bom))),
    // each call without stream starts afresh: its own mark goes
    again.decode(bytes(bom.concat([0x61]))) + "|" + again.decode(bytes(bom.concat([0x62]))),
    // a mark split over streamed parts goes; one after the text began stays
    split.decode(bytes([0xef]), { stream: true }) + split.decode(bytes([0xbb, 0xbf, 0x61]), { stream: true }) +
        split.decode(bytes(bom)),
    late.decode(bytes([0xef, 0xbb]), { stream: true }) + late.decode(bytes([0xbf]), { stream: true }) +
        late.decode(bytes(bom.concat([0x62]))),
].join("|").replace(/\ufeff/g, "\\ufeff"));

// ---- streaming --------------------------------------------------------------------
const streaming = new TextDecoder();
const euro = streaming.decode(bytes([0xe2]), { stream: true }) + streaming.decode(bytes([0x82]), { stream: true }) +
             streaming.decode(bytes([0xac]), { stream: true }) + streaming.decode();
const cut = new TextDecoder();
const flushed = cut.decode(bytes([0x61, 0xe2, 0x82]), { stream: true }) + "|" + cut.decode();
check("flushed", flushed, "a|\ufffd");
const cutFatal = new TextDecoder("utf-8", { fatal: true });
cutFatal.decode(bytes([0xf0, 0x9f]), { stream: true });
console.log("stream E2 82 AC in 3 parts: " + euro + "; flushed: " + hex(flushed.slice(2)).replace("FFFD", "\\ufffd") +
            "; fatal flushed: " + errorName(function () { return cutFatal.decode(); }));

// ---- fatal ----------------------------------------------------------------------------
const thrown = errorName(function () { return strict.decode(bytes([0x6f, 0x6b, 0xff])); });
const afterwards = strict.decode(bytes([0x6f, 0x6b]));
strict.decode(bytes([0xe2, 0x82]), { stream: true });
const streamThrown = errorName(function () { return strict.decode(bytes([0x41]), { stream: true }); });
// A decoder that threw starts afresh.
const streamAfterwards = strict.decode(bytes([0x6f, 0x6b]));
console.log("fatal", thrown, "then", afterwards + ";", "stream", streamThrown, "then", streamAfterwards);

// ---- views -----------------------------------------------------------------------------
const backing = new Uint8Array([0x78, 0xc3, 0xa9, 0x79, 0x68, 0x69, 0x00, 0x00]);
console.log("views", [
    plain.decode(backing.subarray(1, 3)),
    plain.decode(new DataView(backing.buffer, 1, 2)),
    plain.decode(new Uint16Array([0x6968])), // the bytes in memory: little-endian
    plain.decode(new Int8Array([-61, -87])),
    plain.decode(new Float64Array(1)).length, // eight NUL bytes
    plain.decode(new Uint8ClampedArray([0xc3, 0xa9])),
    plain.decode(new Uint8Array(backing.buffer, 1, 2)),
    plain.decode(backing.subarray(3, 3)).length,
    plain.decode().length,
].join(" "));

// ---- what is no input ----------------------------------------------------------------------
console.log("inputs", [null, "abc", [0x61], { byteLength: 1 }, 42].map(function (input) {
    return errorName(function () { return plain.decode(input); });
}).join(" "));

// ---- bytes a module answers --------------------------------------------------------------
const answered = NativeModules.WexaTestModule.describe(bytes([0xc3, 0xa9]).buffer).value;
console.log("module bytes", plain.decode(answered));

if (failures.length) {
    failures.slice(0, 20).forEach(function (f) { console.log("FAIL " + f); });
    console.log(failures.length + " failures");
    wexa.exit(3);
}
wexa.exit(0);
